// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view's chart: its choices, its lines drawn by uPlot with
// their bands, the values beside the pointer, and its zoom.

import {byId, job, numberFormat, pause, rowOf, roundedText, view} from
  './common.js';
import {chartData} from './chart_data.js';

export let plot = null;
const xSelect = byId('tables-x');
const groupSelect = byId('tables-group');
// A box for each figure the chart can draw, made for each sheet; the
// figures ticked stay ticked while the sheets have the same figures.
const seriesGroup = document.querySelector('#tables-chart-options ' +
    '.tables-series');
let seriesBoxes = [0, 1, 2].map((f) => byId(`tables-series-${f}`));
function makeSeriesBoxes() {
  const names = job.figureNames;
  if (names.join() === seriesBoxes.map((b) => b.value).join()) return;
  // At first T, I and R; of other actors, the co-information of them all.
  const first = names.findIndex((n) => n.startsWith('T_'));
  seriesBoxes = names.map((name, k) => {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.id = `tables-series-${k}`;
    box.value = name;
    box.checked = job.sheet.actors === 'UIG' || k === Math.max(0, first);
    const label = document.createElement('label');
    label.append(box, ` ${name}`);
    return label;
  }).map((label) => label.firstChild);
  seriesGroup.replaceChildren(...seriesBoxes.map((b) => b.parentNode));
}
// The lines of a chart: distinguishable colours (also to colour-blind
// eyes), and a dash for each figure.
const COLOURS = ['#0072b2', '#d55e00', '#009e73', '#cc79a7', '#e69f00',
  '#56b4e9', '#000000', '#8c564b', '#7f3c8d', '#3d7d1b', '#b2182b',
  '#5e5e5e'];
const DASHES = [[], [8, 4], [2, 3]];
// The same dashes as the key draws them, a border of each style.
const DASH_STYLES = ['solid', 'dashed', 'dotted'];

// The choices the chart offers, and its defaults: along the axis the
// first label column whose values are all numbers (a year), one line per
// the other label column.
export function chooseChart() {
  makeSeriesBoxes();
  const header = job.sheet.header;
  const numeric = job.labelNumbers ?? [];
  const option = (value, text) => {
    const o = document.createElement('option');
    o.value = String(value);
    o.textContent = text;
    return o;
  };
  xSelect.replaceChildren(option(-1, 'Line'),
      ...job.labels.map((c) => option(c, header[c])));
  const x = job.labels.find((_, i) => numeric[i]) ?? job.labels[0] ?? -1;
  xSelect.value = String(x);
  groupSelect.replaceChildren(option(-1, '(none)'),
      ...job.labels.map((c) => option(c, header[c])));
  const group = job.labels.find((c) => c !== x);
  groupSelect.value = String(group ?? -1);
  job.numericLabel = new Map(job.labels.map((c, i) => [c, numeric[i]]));
}

// Each shown line's band, under the lines: the interval from its lower to
// its upper bounds, across the places where it has both.
function drawBands(u, series) {
  const {left, top, width: w, height: h} = u.bbox;
  u.ctx.save();
  u.ctx.beginPath();
  u.ctx.rect(left, top, w, h);
  u.ctx.clip();
  u.ctx.globalAlpha = 0.18;
  series.forEach((s, k) => {
    if (!s.band || !u.series[k + 1].show) return;
    const [low, high] = s.band;
    const xs = u.data[0];
    const at = [];
    for (let i = 0; i < xs.length; ++i) {
      if (low[i] != null && high[i] != null) at.push(i);
    }
    if (at.length === 0) return;
    const x = (i) => u.valToPos(xs[i], 'x', true);
    u.ctx.fillStyle = u.series[k + 1].stroke();
    u.ctx.beginPath();
    at.forEach((i, n) => u.ctx[n ? 'lineTo' : 'moveTo'](x(i),
        u.valToPos(high[i], 'y', true)));
    for (let n = at.length - 1; n >= 0; --n) {
      u.ctx.lineTo(x(at[n]), u.valToPos(low[at[n]], 'y', true));
    }
    u.ctx.closePath();
    u.ctx.fill();
  });
  u.ctx.restore();
}

// The data of the chart drawn, which the chart for papers draws again.
export let chart = null;
let charts = 0;
export async function drawChart() {
  // The last chart asked for is drawn, whatever was asked before it.
  const id = ++charts;
  const shown = job;
  const still = () => charts === id && job === shown;
  if (plot) { plot.destroy(); plot = null; }
  const figure = byId('tables-chart');
  if (job.rows === 0 || job.refused === job.rows) {
    figure.hidden = true;
    return;
  }
  const data = await chartData({
    xColumn: Number(xSelect.value),
    groupColumn: Number(groupSelect.value),
    figures: seriesBoxes.map((_, f) => f).filter((f) => seriesBoxes[f].checked),
    // A colour a group.
    maxGroups: COLOURS.length,
  });
  if (!data || !still()) return;
  chart = data;
  figure.hidden = false;
  const {xTitle, groupTitle, categories, xs, series} = data;
  const integers = xs.every(Number.isInteger);
  const {names} = data;
  const seriesName = (s) => (s.group !== '' ? `${s.group} ` : '') +
      names[s.figure];
  byId('tables-plot').setAttribute('aria-label', `Chart of ` +
      `${[...new Set(series.map((s) => names[s.figure]))].join(', ')}` +
      `, in millibits, against ${xTitle}` +
      (groupTitle ? `, one line per ${groupTitle}` : ''));
  byId('tables-chart-note').textContent = [
    data.groups > data.drawnGroups ? `The first ${data.drawnGroups} of ` +
      `${numberFormat.format(data.groups)} values of ${groupTitle} are ` +
      'drawn.' : '',
    data.summarised ? 'Where a line has several values at one place ' +
      'along the axis, it is drawn from the least to the greatest.' : '',
  ].filter(Boolean).join(' ');
  const width = Math.max(320, Math.min(960, view.clientWidth - 16));
  await pause();
  if (!still()) return;
  const xLabel = (v) => categories ?
      (Number.isInteger(v) ? categories[v] ?? '' : '') : String(v);
  // A colour a group and a dash a figure; with one group and figures of
  // other actors than U, I and G, which may be many, a colour a figure.
  const figuresDrawn = Math.max(1, new Set(series.map((x) => x.figure)).size);
  const byFigure = data.drawnGroups <= 1 && job.sheet.actors !== 'UIG';
  // A point's figure as the table shows it: the module's text for the row
  // it was drawn from.
  const pointText = (s, i) => {
    const r = i == null ? -1 : s.rows[i];
    if (r < 0) return '';
    const {piece, at} = rowOf(r);
    return roundedText(piece, at, s.figure);
  };
  const dashOf = (s, i) => byFigure ?
    Math.floor(i / COLOURS.length) % DASHES.length :
    s.figure % DASHES.length;
  const lineStyle = (s, i) => ({
    stroke: COLOURS[(byFigure ? i : Math.floor(i / figuresDrawn)) %
        COLOURS.length],
    dash: DASHES[dashOf(s, i)],
  });
  plot = new uPlot({
    width, height: 360,
    scales: {
      x: {time: false},
      y: {range: (u, min, max) => {
        let lowest = Math.min(0, min ?? 0);
        let highest = Math.max(0, max ?? 0);
        for (const s of series) {
          for (const v of s.band?.[0] ?? []) if (v < lowest) lowest = v;
          for (const v of s.band?.[1] ?? []) if (v > highest) highest = v;
        }
        const pad = (highest - lowest) * 0.05 || 1;
        return [lowest - pad, highest + pad];
      }},
    },
    axes: [
      {label: xTitle, stroke: '#222', size: 60,
        ...(categories || integers ? {incrs: [1, 2, 5, 10, 20, 50, 100,
          200, 500, 1000, 2000, 5000, 1e4, 2e4, 5e4, 1e5, 2e5, 5e5, 1e6]} :
          {}),
        values: (u, splits) => splits.map(xLabel)},
      {label: 'millibits', stroke: '#222', size: 70},
    ],
    cursor: {drag: {x: true, y: false}},
    // A key of the lines, each drawn as a short stroke of its colour and
    // dash; while the pointer is on the chart, each line's value there.
    legend: {live: true, markers: {width: 3,
      dash: (u, k) => DASH_STYLES[dashOf(series[k - 1], k - 1)]}},
    series: [
      {label: xTitle, value: (u, v) => v == null ? '' : xLabel(v)},
      ...series.map((s, i) => ({
        label: seriesName(s),
        ...lineStyle(s, i),
        width: 2,
        spanGaps: true,
        points: {show: xs.length <= 60},
        value: (u, v, _, at) => v == null ? '' : pointText(s, at),
      })),
    ],
    hooks: {
      drawAxes: [(u) => {
        // The zero line: below it, T means synergy.
        const y = Math.round(u.valToPos(0, 'y', true)) + 0.5;
        const {left, width: w} = u.bbox;
        u.ctx.save();
        u.ctx.strokeStyle = '#000';
        u.ctx.lineWidth = 1;
        u.ctx.beginPath();
        u.ctx.moveTo(left, y);
        u.ctx.lineTo(left + w, y);
        u.ctx.stroke();
        u.ctx.restore();
        drawBands(u, series);
      }],
      setScale: [(u, key) => { if (key === 'x') showZoom(u); }],
      setCursor: [(u) => showTip(u)],
    },
  }, [xs, ...series.map((s) => s.values)], byId('tables-plot'));
  tip = document.createElement('div');
  tip.className = 'tables-tip';
  tip.setAttribute('aria-hidden', 'true');
  tip.hidden = true;
  plot.over.append(tip);
  plot.over.addEventListener('mouseleave', () => { tip.hidden = true; });
  showZoom(plot);
  // What is drawn, for whoever checks the chart by its data; nothing
  // while a new chart replaces this one.
  byId('tables-plot').chartData = () => (plot && plot.data ? {
    xs: [...plot.data[0]],
    series: plot.series.slice(1).map((s, k) => ({label: s.label,
      show: s.show, values: plot.data[k + 1],
      band: series[k].band && {low: series[k].band[0],
        high: series[k].band[1]}})),
  } : null);
  view.dispatchEvent(new CustomEvent('quindle-chart'));
}

// Values near the pointer, beside it.
let tip = null;
function showTip(u) {
  const i = u.cursor.idx;
  if (!tip || i == null || u.cursor.left < 0) {
    if (tip) tip.hidden = true;
    return;
  }
  const lines = [u.series[0].value(u, u.data[0][i])];
  u.series.slice(1).forEach((s, k) => {
    const v = u.data[k + 1][i];
    if (s.show && v != null) {
      lines.push(`${s.label}: ${s.value(u, v, k + 1, i)}`);
    }
  });
  tip.textContent = lines.slice(0, 13).join('\n');
  tip.hidden = false;
  const left = u.cursor.left + 12;
  tip.style.left = `${left + 160 > u.over.clientWidth ?
    u.cursor.left - 172 : left}px`;
  tip.style.top = `${Math.max(0, u.cursor.top - 20)}px`;
}

const fullRange = () => [plot.data[0][0], plot.data[0].at(-1)];
function showZoom(u) {
  const [low, high] = [u.scales.x.min, u.scales.x.max];
  const [first, last] = fullRange();
  const zoomed = low > first || high < last;
  byId('tables-reset').disabled = !zoomed;
  byId('tables-plot').dataset.zoomed = zoomed ? 'true' : 'false';
}
const resetZoom = () => {
  if (!plot) return;
  const [first, last] = fullRange();
  plot.setScale('x', {min: first, max: last});
};
byId('tables-reset').addEventListener('click', resetZoom);
// By keyboard on the chart: + and - zoom in and out about the middle,
// the arrows move along, Escape or 0 shows all.
byId('tables-plot').addEventListener('keydown', (event) => {
  if (!plot) return;
  const {min, max} = plot.scales.x;
  const span = max - min;
  const [first, last] = fullRange();
  const set = (low, high) => {
    plot.setScale('x', {min: Math.max(first, low), max: Math.min(last, high)});
  };
  switch (event.key) {
    case '+': case '=': set(min + span / 4, max - span / 4); break;
    case '-': set(min - span / 2, max + span / 2); break;
    case 'ArrowLeft': set(min - span / 4, max - span / 4); break;
    case 'ArrowRight': set(min + span / 4, max + span / 4); break;
    case 'Escape': case '0': resetZoom(); break;
    default: return;
  }
  event.preventDefault();
});
for (const control of [xSelect, groupSelect, seriesGroup]) {
  control.addEventListener('change', () => { if (job?.finished) drawChart(); });
}
