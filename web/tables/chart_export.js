// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view's chart for papers: SVG, and PNG at three times the
// density.

import {byId} from './common.js';
import {chart, plot} from './chart.js';
import {baseName, save} from './downloads.js';

// Only the lines shown, with a title, the axis captions and a legend.
function chartSvg() {
  const W = 960;
  const H = 560;
  const box = {left: 90, top: 60, right: W - 30, bottom: 400};
  const shown = plot.series.slice(1).map((s, k) => ({s, k}))
      .filter(({s}) => s.show);
  const xs = plot.data[0];
  const xMin = plot.scales.x.min;
  const xMax = plot.scales.x.max;
  const yMin = plot.scales.y.min;
  const yMax = plot.scales.y.max;
  const px = (x) => box.left + (x - xMin) / (xMax - xMin || 1) *
      (box.right - box.left);
  const py = (y) => box.bottom - (y - yMin) / (yMax - yMin || 1) *
      (box.bottom - box.top);
  const escape = (t) => String(t).replace(/[&<>"]/g, (c) =>
    ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);
  const out = [`<svg xmlns="http://www.w3.org/2000/svg" width="${W}" ` +
    `height="${H}" viewBox="0 0 ${W} ${H}" font-family="sans-serif" ` +
    'font-size="14">', `<rect width="${W}" height="${H}" fill="#fff"/>`];
  const title = `${[...new Set(shown.map(({k}) =>
    chart.names[chart.series[k].figure]))].join(', ')} against ` +
    `${chart.xTitle}${chart.groupTitle ? `, one line per ` +
      chart.groupTitle : ''}`;
  out.push(`<text x="${W / 2}" y="30" text-anchor="middle" ` +
      `font-size="18">${escape(title)}</text>`);
  // Axes, ticks and their captions.
  const ticks = (low, high, n) => {
    const step0 = (high - low) / n;
    const magnitude = 10 ** Math.floor(Math.log10(step0 || 1));
    const step = [1, 2, 5, 10].map((m) => m * magnitude)
        .find((s) => s >= step0) ?? magnitude * 10;
    const result = [];
    for (let v = Math.ceil(low / step) * step; v <= high + step * 1e-9;
      v += step) {
      result.push(Math.round(v / step) * step);
    }
    return result;
  };
  for (const y of ticks(yMin, yMax, 6)) {
    out.push(`<line x1="${box.left}" x2="${box.right}" y1="${py(y)}" ` +
        `y2="${py(y)}" stroke="${y === 0 ? '#000' : '#ddd'}"/>`,
    `<text x="${box.left - 8}" y="${py(y) + 5}" text-anchor="end">` +
        `${escape(String(Number(y.toPrecision(12))))}</text>`);
  }
  const xTicks = ticks(xMin, xMax, 8).filter((x) =>
    !chart.categories || Number.isInteger(x));
  for (const x of xTicks) {
    const text = chart.categories ? chart.categories[x] ?? '' :
      String(Number(x.toPrecision(12)));
    out.push(`<line x1="${px(x)}" x2="${px(x)}" y1="${box.bottom}" ` +
        `y2="${box.bottom + 5}" stroke="#000"/>`,
    `<text x="${px(x)}" y="${box.bottom + 22}" text-anchor="middle">` +
        `${escape(text)}</text>`);
  }
  out.push(`<rect x="${box.left}" y="${box.top}" width="${box.right -
      box.left}" height="${box.bottom - box.top}" fill="none" ` +
      'stroke="#000"/>',
  `<text x="${(box.left + box.right) / 2}" y="${box.bottom + 48}" ` +
      `text-anchor="middle">${escape(chart.xTitle)}</text>`,
  `<text transform="translate(24 ${(box.top + box.bottom) / 2}) ` +
      'rotate(-90)" text-anchor="middle">millibits</text>');
  out.push(`<clipPath id="plot"><rect x="${box.left}" y="${box.top}" ` +
      `width="${box.right - box.left}" height="${box.bottom - box.top}"/>` +
      '</clipPath>');
  let legendX = box.left;
  let legendY = box.bottom + 80;
  for (const {s, k} of shown) {
    const values = plot.data[k + 1];
    const points = [];
    for (let i = 0; i < xs.length; ++i) {
      if (values[i] != null) {
        points.push(`${px(xs[i]).toFixed(2)},${py(values[i]).toFixed(2)}`);
      }
    }
    const dash = s.dash?.length ? ` stroke-dasharray="${s.dash.join(' ')}"` :
      '';
    const stroke = s._stroke ?? s.stroke();
    const band = chart.series[k].band;
    if (band) {
      const at = [...xs.keys()].filter((i) =>
        band[0][i] != null && band[1][i] != null);
      const edge = [...at.map((i) => [i, band[1][i]]),
        ...at.reverse().map((i) => [i, band[0][i]])];
      out.push(`<polygon clip-path="url(#plot)" fill="${stroke}" ` +
          'fill-opacity="0.18" points="' + edge.map(([i, v]) =>
          `${px(xs[i]).toFixed(2)},${py(v).toFixed(2)}`).join(' ') +
          '"/>');
    }
    out.push(`<polyline clip-path="url(#plot)" fill="none" ` +
        `stroke="${stroke}" stroke-width="2"${dash} ` +
        `points="${points.join(' ')}"><title>${escape(s.label)}</title>` +
        '</polyline>');
    const label = escape(s.label);
    const width = 44 + s.label.length * 8 + 18;
    if (legendX + width > W - 20) {
      legendX = box.left;
      legendY += 22;
    }
    out.push(`<line x1="${legendX}" x2="${legendX + 36}" y1="${legendY}" ` +
        `y2="${legendY}" stroke="${stroke}" stroke-width="2"${dash}/>`,
    `<text x="${legendX + 44}" y="${legendY + 5}">${label}</text>`);
    legendX += width;
  }
  out.push('</svg>\n');
  return out.join('\n');
}
const svgName = () => `${baseName()}-chart`;
byId('tables-svg').addEventListener('click', () => {
  if (!plot) return;
  save(new Blob([chartSvg()], {type: 'image/svg+xml'}), `${svgName()}.svg`);
});
byId('tables-png').addEventListener('click', () => {
  if (!plot) return;
  const svg = chartSvg();
  const image = new Image();
  const scale = 3;
  image.onload = () => {
    const canvas = document.createElement('canvas');
    canvas.width = image.width * scale;
    canvas.height = image.height * scale;
    const ctx = canvas.getContext('2d');
    ctx.scale(scale, scale);
    ctx.drawImage(image, 0, 0);
    canvas.toBlob((blob) => save(blob, `${svgName()}.png`), 'image/png');
  };
  image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
});
