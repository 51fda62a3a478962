#!/bin/bash
# Renders the panel photograph and every filmstrip from panel.pov and writes them to
# resources/panel/. Deterministic: the same sources give the same bytes.
#   resources/art/render.sh            everything, 1x and 2x
#   SCALES=1 resources/art/render.sh   1x only (quick look; writes to build/art/out)
#   resources/art/render.sh bg         the backgrounds only, rendered afresh (after a change to the
#                                      printing, meter, cell window or screws); the other files stay
# Needs povray 3.7, ImageMagick 6 (/usr/bin/convert) and npm (for the Barlow fonts).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ART=$ROOT/resources/art
BUILD=$ROOT/build/art
WORK=$BUILD/work
SCALES=${SCALES:-"1 2"}
ONLY=${1:-}
case "$ONLY" in ""|bg) ;; *) echo "usage: $0 [bg]" >&2; exit 2 ;; esac
JOBS=${JOBS:-$(nproc)}
OUT=$ROOT/resources/panel
[ "$SCALES" = "1 2" ] || OUT=$BUILD/out
IM=/usr/bin/convert
ID=/usr/bin/identify
PNG_OUT=(-depth 8 -define png:compression-level=9 -define png:compression-filter=5
         -define png:compression-strategy=1 -define png:exclude-chunks=date,time,tIME -strip)

mkdir -p "$WORK/magick" "$OUT"
# The filmstrips are taller than the distribution's default image size policy allows.
cat > "$WORK/magick/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="memory" value="2GiB"/>
  <policy domain="resource" name="disk" value="4GiB"/>
</policymap>
POLICY
export MAGICK_CONFIGURE_PATH=$WORK/magick
# A background-only run follows a change to the scene: its earlier renders are stale.
[ "$ONLY" = bg ] && for s in $SCALES; do rm -f "$WORK/bg_${s}x_000.png"; done

# ------------------------------------------------------------------ fonts
FONTS=$BUILD/npm/node_modules/@expo-google-fonts
if [ ! -d "$FONTS/barlow-condensed" ]; then
  npm install --silent --no-audit --no-fund --prefix "$BUILD/npm" \
      @expo-google-fonts/barlow@0.4.1 @expo-google-fonts/barlow-condensed@0.4.1 >/dev/null
fi
cp "$FONTS/barlow/600SemiBold/Barlow_600SemiBold.ttf" "$WORK/Barlow-SemiBold.ttf"
cp "$FONTS/barlow/700Bold/Barlow_700Bold.ttf" "$WORK/Barlow-Bold.ttf"
cp "$FONTS/barlow-condensed/600SemiBold/BarlowCondensed_600SemiBold.ttf" "$WORK/BarlowCondensed-SemiBold.ttf"
cp "$FONTS/barlow-condensed/700Bold/BarlowCondensed_700Bold.ttf" "$WORK/BarlowCondensed-Bold.ttf"
cp "$FONTS/barlow-condensed/900Black/BarlowCondensed_900Black.ttf" "$WORK/BarlowCondensed-Black.ttf"
# POV-Ray reads only from its working folder, so the scene is copied there.
cp "$ART/panel.pov" "$ART/panel.inc" "$WORK/"

# ------------------------------------------------------------------ parts
# name part x1 y1 x2 y2 frames   (panel boxes at 1x; part numbers as in panel.pov)
PARTS="bg 0 0 0 1000 300 1
amount 1 240 68 399 227 128
low 2 437 175 504 242 128
high 3 543 175 610 242 128
mix 4 764 178 826 240 128
gain 5 862 178 924 240 128
character 6 655 184 729 253 4
bypass 7 68 192 120 280 2
lamp 8 126 212 156 242 2
mode 9 433 17 745 126 10"
# name part x1 y1 x2 y2 of the knobs' shadow boxes
SHADOWS="amount 1 187 0 542 300
low 2 415 140 564 289
high 3 521 140 670 289
mix 4 743 145 881 283
gain 5 841 145 979 283"

# ------------------------------------------------------------------ render every view
jobs_list() {
  local s
  # the two backgrounds first: they are the longest single renders
  for s in $SCALES; do echo "$s bg 0 0 1000 300"; done
  [ "$ONLY" = bg ] && return 0
  for s in $SCALES; do
    while read -r name part x1 y1 x2 y2 frames; do
      [ "$name" = bg ] && continue
      for ((f = 0; f < frames; f++)); do echo "$s $name $part $f $((x2 - x1)) $((y2 - y1))"; done
    done <<< "$PARTS"
    while read -r name part x1 y1 x2 y2; do
      echo "$s ${name}_shadowA $part 0 $((x2 - x1)) $((y2 - y1)) 1"
      echo "$s ${name}_shadowB $part 0 $((x2 - x1)) $((y2 - y1)) 2"
    done <<< "$SHADOWS"
  done
}

render_one() {
  local s=$1 name=$2 part=$3 frame=$4 w=$5 h=$6 layer=${7:-0}
  local out
  out=$(printf '%s_%sx_%03d.png' "$name" "$s" "$frame")
  [ -s "$WORK/$out" ] && return 0
  cd "$WORK"
  local aa="+A0.06 +AM2 +R3"
  [ "$s" = 2 ] && aa="+A0.1 +AM2 +R2"
  # POV-Ray 3.7 now and then dies on a run that succeeds the next time: try again.
  local try
  for try in 1 2 3 4; do
    if povray +Ipanel.pov +O"tmp_$out" +W$((w * s)) +H$((h * s)) -D +UA +FN16 \
              $aa -J +WT1 -GA \
              Declare=Part="$part" Declare=Frame="$frame" Declare=Layer="$layer" \
              >"log_$out.txt" 2>&1 && [ -s "tmp_$out" ]; then
      break
    fi
    rm -f "tmp_$out"
    [ "$try" = 4 ] && { echo "povray failed: $out (see $WORK/log_$out.txt)" >&2; return 1; }
  done
  rm -f "log_$out.txt" "tmp_$out.pov-state"
  mv "tmp_$out" "$out"
}
export -f render_one
export WORK

start=$(date +%s)
jobs_list | nice -n 10 xargs -P "$JOBS" -L 1 bash -c 'render_one "$@"' _
echo "rendered in $(( $(date +%s) - start )) s on $JOBS jobs"

# ------------------------------------------------------------------ finishing
# The camera's look, in panel coordinates so every crop agrees with the photograph:
# light falling off towards the edges and corners, and fine sensor grain.
finish_maps() {
  local s=$1 W=$((1000 * $1)) H=$((300 * $1)) blur
  "$IM" -size $((W * 16 / 10))x$((H * 19 / 10)) radial-gradient:'gray(100%)'-'gray(66%)' \
        -crop ${W}x${H}+$((W * 38 / 100))+$((H * 55 / 100)) +repage \
        \( +clone -fill 'rgb(255,248,238)' -colorize 100 \) -compose Multiply -composite \
        -depth 16 "$WORK/vignette_${s}x.png"
  blur=0.4; [ "$s" = 2 ] && blur=0.7
  "$IM" -size ${W}x${H} xc:'gray(50%)' -seed 46 -attenuate 0.25 +noise Gaussian \
        -colorspace gray -blur 0x$blur -depth 16 "$WORK/grain_${s}x.png"
}

feather() {  # feather IMAGE S: fade the outer edge of an opaque patch into the photograph
  local img=$1 s=$2 w h m
  read -r w h < <("$ID" -format '%w %h\n' "$img")
  m=$((3 * s))
  "$IM" "$img" \( -size ${w}x${h} xc:black -fill white -draw "rectangle $m,$m $((w - m - 1)),$((h - m - 1))" \
        -blur 0x$((s + 1)) \) -alpha off -compose CopyOpacity -composite "$img"
}

for s in $SCALES; do
  finish_maps "$s"
  while read -r name part x1 y1 x2 y2 frames; do
    if [ "$name" = bg ]; then
      "$IM" "$WORK/bg_${s}x_000.png" -alpha off "$WORK/vignette_${s}x.png" -compose Multiply -composite \
            "$WORK/grain_${s}x.png" -compose Overlay -composite -alpha off -depth 8 -sampling-factor 1x1 -quality 92 \
            -strip "$OUT/bg_${s}x.jpg"
      continue
    fi
    [ "$ONLY" = bg ] && continue
    frames_in=()
    for ((f = 0; f < frames; f++)); do
      frames_in+=("$WORK/$(printf '%s_%sx_%03d.png' "$name" "$s" "$f")")
    done
    "$IM" "${frames_in[@]}" -append +repage "$WORK/strip_${name}_${s}x.png"
    # The finish is applied once per frame position, so tile the crop down the strip.
    fw=$(((x2 - x1) * s)); fh=$(((y2 - y1) * s))
    "$IM" "$WORK/vignette_${s}x.png" -crop ${fw}x${fh}+$((x1 * s))+$((y1 * s)) +repage "$WORK/v.png"
    "$IM" "$WORK/grain_${s}x.png" -crop ${fw}x${fh}+$((x1 * s))+$((y1 * s)) +repage "$WORK/g.png"
    "$IM" -size ${fw}x$((fh * frames)) tile:"$WORK/v.png" "$WORK/vt_${name}.png"
    "$IM" -size ${fw}x$((fh * frames)) tile:"$WORK/g.png" "$WORK/gt_${name}.png"
    "$IM" "$WORK/strip_${name}_${s}x.png" -alpha set \( +clone -alpha extract \) \
          \( -clone 0 -alpha off "$WORK/vt_${name}.png" -compose Multiply -composite \
             "$WORK/gt_${name}.png" -compose Overlay -composite \) \
          -delete 0 +swap -alpha off -compose CopyOpacity -composite "$WORK/fin_${name}_${s}x.png"
    case "$name" in
      character|bypass|lamp|mode)
        # opaque patches of the photograph: feather each frame's border
        rm -f "$WORK"/feather_*.png
        "$IM" "$WORK/fin_${name}_${s}x.png" -crop ${fw}x${fh} +repage "$WORK/feather_%03d.png"
        for fr in "$WORK"/feather_*.png; do feather "$fr" "$s"; done
        "$IM" "$WORK"/feather_*.png -append +repage "$WORK/fin_${name}_${s}x.png"
        ;;
    esac
    "$IM" "$WORK/fin_${name}_${s}x.png" "${PNG_OUT[@]}" "PNG32:$OUT/${name}_${s}x.png"
  done <<< "$PARTS"

  # Knob shadows: how much of the light the knob takes from a bare plate, as a dark alpha.
  [ "$ONLY" = bg ] && continue
  while read -r name part x1 y1 x2 y2; do
    "$IM" "$WORK/${name}_shadowA_${s}x_000.png" "$WORK/${name}_shadowB_${s}x_000.png" \
          -colorspace gray -fx 'min(max(1 - u / max(v, 0.001), 0), 1)' "$WORK/sa_${name}.png"
    "$IM" -size $(((x2 - x1) * s))x$(((y2 - y1) * s)) xc:'rgb(16,12,8)' "$WORK/sa_${name}.png" \
          -alpha off -compose CopyOpacity -composite "${PNG_OUT[@]}" "PNG32:$OUT/${name}_shadow_${s}x.png"
  done <<< "$SHADOWS"
done
echo "done in $(( $(date +%s) - start )) s"
