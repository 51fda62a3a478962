#!/bin/bash
# Composes the panel as the editor draws it, for a look at the art:
#   resources/art/preview.sh DIR SCALE KNOBFRAME CHARACTER MODE BYPASS OUT [GR]
# GR, when given, draws the settled meter needle for that many dB of gain reduction.
# DIR holds the images (resources/panel or build/art/out); KNOBFRAME 0..127 for every knob.
set -euo pipefail
dir=$1 s=$2 kf=$3 ch=$4 mode=$5 byp=$6 out=$7 gr=${8:-}
IM=/usr/bin/convert
export MAGICK_CONFIGURE_PATH=${MAGICK_CONFIGURE_PATH:-$(cd "$(dirname "$0")/../.." && pwd)/build/art/work/magick}
tmp=$(mktemp -d)
frame() {  # frame NAME INDEX FRAMES -> file
  local w h
  read -r w h < <(/usr/bin/identify -format '%w %h\n' "$dir/$1_${s}x.png")
  "$IM" "$dir/$1_${s}x.png" -crop ${w}x$((h / $3))+0+$((h / $3 * $2)) +repage "$tmp/$1.png"
}
args=("$dir/bg_${s}x.jpg")
place() { args+=("$1" -geometry +$(($2 * s))+$(($3 * s)) -composite); }
for k in "amount 240 68 187 0" "low 437 175 415 140" "high 543 175 521 140" "mix 764 178 743 145" "gain 862 178 841 145"; do
  set -- $k
  frame "$1" "$kf" 128
  place "$dir/$1_shadow_${s}x.png" "$4" "$5"
  place "$tmp/$1.png" "$2" "$3"
done
frame mode "$mode" 10; place "$tmp/mode.png" 433 17
frame character "$ch" 4; place "$tmp/character.png" 655 184
frame bypass "$byp" 2; place "$tmp/bypass.png" 68 192
frame lamp "$byp" 2; place "$tmp/lamp.png" 126 212
if [ -n "$gr" ]; then
  line=$(awk -v gr="$gr" -v s="$s" 'BEGIN {
    px = 843.0; py = 155.14864864864865; len = 90.67567567567568
    g = exp(-gr / 20 * log(10)); n = (g - 0.1) / (exp(0.15 * log(10)) - 0.1)
    n = n < 0 ? 0 : (n > 1 ? 1 : n); a = (96 * n - 48) * 3.14159265 / 180
    t = (py - 112.5) / cos(a)           # where the needle comes out of the nose
    printf "line %.2f,%.2f %.2f,%.2f", (px + sin(a) * t) * s, 112.5 * s, (px + sin(a) * len) * s, (py - cos(a) * len) * s }')
  args+=(-stroke '#1a140c' -strokewidth $(awk -v s="$s" 'BEGIN { print 0.9 * s }') -draw "$line")
fi
"$IM" "${args[@]}" "$out"
rm -rf "$tmp"
