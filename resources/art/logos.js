// Draws the three logos as plain SVG paths from the Barlow outlines (no <text>, no fonts at run time).
// usage: node logos.js <fonts dir> <output dir>   (needs opentype.js on NODE_PATH)
'use strict';
const fs = require('fs');
const path = require('path');
const opentype = require('opentype.js');

const [fontsDir, outDir] = process.argv.slice(2);
const face = (name) => {
  const b = fs.readFileSync(path.join(fontsDir, name));
  return opentype.parse(b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength));
};
const condBold = face('BarlowCondensed-Bold.ttf');
const condSemi = face('BarlowCondensed-SemiBold.ttf');
const semi = face('Barlow-SemiBold.ttf');
const regular = face('Barlow-Regular.ttf');

const r = (v) => Math.round(v * 10) / 10;

// One glyph run as path data, with extra tracking in em; returns {d, width}.
function run(font, text, size, x, baseline, tracking) {
  let d = '';
  let pen = x;
  for (const ch of text) {
    const g = font.charToGlyph(ch);
    const p = g.getPath(pen, baseline, size);
    for (const c of p.commands) {
      if (c.type === 'M') d += `M${r(c.x)} ${r(c.y)}`;
      else if (c.type === 'L') d += `L${r(c.x)} ${r(c.y)}`;
      else if (c.type === 'Q') d += `Q${r(c.x1)} ${r(c.y1)} ${r(c.x)} ${r(c.y)}`;
      else if (c.type === 'C') d += `C${r(c.x1)} ${r(c.y1)} ${r(c.x2)} ${r(c.y2)} ${r(c.x)} ${r(c.y)}`;
      else if (c.type === 'Z') d += 'Z';
    }
    pen += g.advanceWidth / font.unitsPerEm * size + tracking * size;
  }
  return { d, width: pen - x - tracking * size };
}

function write(name, w, h, body) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${r(w)} ${r(h)}" width="${r(w)}" height="${r(h)}">${body}</svg>\n`;
  fs.writeFileSync(path.join(outDir, name), svg);
}

// Product symbol: a meter arc with its needle on a dark rounded tile.
{
  const cx = 32, cy = 45, ro = 24, ri = 19, a0 = -50, a1 = 50;
  const pt = (rad, deg) => [cx + rad * Math.sin(deg * Math.PI / 180), cy - rad * Math.cos(deg * Math.PI / 180)];
  const [ox0, oy0] = pt(ro, a0), [ox1, oy1] = pt(ro, a1), [ix1, iy1] = pt(ri, a1), [ix0, iy0] = pt(ri, a0);
  const arc = `M${r(ox0)} ${r(oy0)}A${ro} ${ro} 0 0 1 ${r(ox1)} ${r(oy1)}L${r(ix1)} ${r(iy1)}A${ri} ${ri} 0 0 0 ${r(ix0)} ${r(iy0)}Z`;
  const na = 22, [tx, ty] = pt(27, na), nx = Math.cos(na * Math.PI / 180) * 1.3, ny = Math.sin(na * Math.PI / 180) * 1.3;
  const needle = `M${r(cx - nx)} ${r(cy - ny)}L${r(tx)} ${r(ty)}L${r(cx + nx)} ${r(cy + ny)}Z`;
  write('mirra-app-icon.svg', 64, 64,
    `<path fill="#0e1424" d="M12 0H52A12 12 0 0 1 64 12V52A12 12 0 0 1 52 64H12A12 12 0 0 1 0 52V12A12 12 0 0 1 12 0Z"/>` +
    `<path fill="#f4f1ea" fill-opacity="0.92" d="${arc}"/>` +
    `<path fill="#e4a43c" d="${needle}"/>` +
    `<path fill="#e4a43c" d="M${cx - 4} ${cy}A4 4 0 1 0 ${cx + 4} ${cy}A4 4 0 1 0 ${cx - 4} ${cy}Z"/>`);
}

// Product wordmark, light on dark: MIRRA in cream, 46 in amber after a short rule.
{
  const size = 40, base = 32, track = 0.06;
  const a = run(condBold, 'MIRRA', size, 0, base, track);
  const dashX = a.width + 5;
  const b = run(condSemi, '46', size, dashX + 13, base, track);
  const w = dashX + 13 + b.width;
  write('mirra-wordmark-reversed.svg', w, 34,
    `<path fill="#f4f1ea" d="${a.d}"/>` +
    `<path fill="#e4a43c" d="M${r(dashX)} 18H${r(dashX + 8)}V22H${r(dashX)}Z"/>` +
    `<path fill="#e4a43c" d="${b.d}"/>`);
}

// Maker logo, light on dark: a stepped three-bar mark, TAVRIN and DSP.
{
  const size = 30, base = 26, track = 0.16;
  const bars = 'M0 16H5V26H0ZM8 9H13V26H8ZM16 2H21V26H16Z';
  const a = run(semi, 'TAVRIN', size, 31, base, track);
  const bx = 31 + a.width + 10;
  const b = run(regular, 'DSP', size, bx, base, track);
  write('tavrin-horizontal-reversed.svg', bx + b.width, 30,
    `<path fill="#e4a43c" d="${bars}"/>` +
    `<path fill="#f4f1ea" d="${a.d}"/>` +
    `<path fill="#f4f1ea" fill-opacity="0.6" d="${b.d}"/>`);
}
