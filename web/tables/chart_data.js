// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the Many tables view's chart draws, gathered from the sheet's rows in
// slices: the places along the axis and a line's least and greatest value
// at each.

import {eachRow, job, rowOf} from './common.js';

// Past this many points, a line is drawn as its least and greatest value
// at each of about this many places along the axis.
const MAX_POINTS = 2000;

const labelOf = (column) => column < 0 ? null :
  job.labelTexts[job.labels.indexOf(column)];

// The chart's data as uPlot takes it: the places along the axis, then one
// series a line, null where a line has no point; at most MAX_POINTS
// places, each a pair (least, then greatest) where a line has several
// values at one place. Along the axis the label column xColumn (the line
// where negative), a line for each figure asked for in each of the first
// maxGroups values of the label column groupColumn (one line a figure
// where negative). Each line names, for each of its points, the row whose
// figure it is (-1 where none): what is written beside a point is that
// row's text as the module wrote it, never the number drawn written anew.
export async function chartData({xColumn, groupColumn, figures: shownFigures,
  maxGroups}) {
  const rows = job.rows;
  const figureCount = job.figureCount;
  const xTexts = labelOf(xColumn);
  const numericX = xColumn < 0 || job.numericLabel.get(xColumn);
  // Along the axis: numbers where they fall, any other label a step each
  // in the order it first comes.
  const xs = new Float64Array(rows);
  let categories = null;
  const categoryIndex = new Map();
  const xOf = xColumn < 0 ? (r) => {
    const {piece, at} = rowOf(r);
    return piece.lines[at];
  } : numericX ? (r) => Number(xTexts[r].trim()) : (r) => {
    let k = categoryIndex.get(xTexts[r]);
    if (k === undefined) {
      k = categories.length;
      categoryIndex.set(xTexts[r], k);
      categories.push(xTexts[r]);
    }
    return k;
  };
  if (!numericX) categories = [];
  // The groups, in the order they first come; the places along the axis,
  // every distinct x when few, else even steps.
  const groupTexts = labelOf(groupColumn);
  const groups = groupTexts ? [] : [''];
  const groupIndex = new Map();
  const groupOf = new Int32Array(rows);
  let low = Infinity;
  let high = -Infinity;
  const seen = new Set();
  const read = await eachRow(rows, (r) => {
    const x = xOf(r);
    xs[r] = x;
    if (x < low) low = x;
    if (x > high) high = x;
    if (seen.size <= MAX_POINTS) seen.add(x);
    if (!groupTexts) return;
    const text = groupTexts[r];
    let g = groupIndex.get(text);
    if (g === undefined) {
      g = groups.length;
      groupIndex.set(text, g);
      groups.push(text);
    }
    groupOf[r] = g;
  });
  if (!read) return null;
  const drawnGroups = Math.min(groups.length, maxGroups);
  const distinct = Float64Array.from(seen).sort();
  const exact = distinct.length <= MAX_POINTS;
  const places = exact ? distinct.length : MAX_POINTS;
  const placeIndex = exact ?
    new Map(Array.from(distinct, (x, i) => [x, i])) : null;
  const placeOf = (x) => exact ? placeIndex.get(x) :
    Math.min(places - 1, Math.floor((x - low) / (high - low) * places));
  const lines = drawnGroups * shownFigures.length;
  const least = new Float64Array(lines * places).fill(NaN);
  const most = new Float64Array(lines * places).fill(NaN);
  const leastRow = new Int32Array(lines * places).fill(-1);
  const mostRow = new Int32Array(lines * places).fill(-1);
  // With a bootstrap, each line's band: its lowest lower bound and highest
  // upper bound at each place.
  const bands = job.sheet.bands;
  const bandLow = new Float64Array(bands ? lines * places : 0).fill(NaN);
  const bandHigh = new Float64Array(bands ? lines * places : 0).fill(NaN);
  let pairs = !exact;
  const summed = await eachRow(rows, (r) => {
    const g = groupOf[r];
    if (g >= drawnGroups || Number.isNaN(xs[r])) return;
    const p = placeOf(xs[r]);
    const {piece, at} = rowOf(r);
    shownFigures.forEach((f, s) => {
      const v = piece.values[at * figureCount + f];
      if (Number.isNaN(v)) return;
      const k = (g * shownFigures.length + s) * places + p;
      if (bands) {
        const lo = piece.bounds[at * 6 + 2 * f];
        const hi = piece.bounds[at * 6 + 2 * f + 1];
        if (!(lo >= bandLow[k])) bandLow[k] = lo;
        if (!(hi <= bandHigh[k])) bandHigh[k] = hi;
      }
      if (Number.isNaN(least[k])) {
        least[k] = v;
        most[k] = v;
        leastRow[k] = r;
        mostRow[k] = r;
      } else {
        if (v !== least[k] || v !== most[k]) pairs = true;
        if (v < least[k]) {
          least[k] = v;
          leastRow[k] = r;
        }
        if (v > most[k]) {
          most[k] = v;
          mostRow[k] = r;
        }
      }
    });
  });
  if (!summed) return null;
  const at = (p) => exact ? distinct[p] : low + (p + 0.5) * (high - low) /
      places;
  const width = pairs ? 2 : 1;
  const xData = new Float64Array(places * width);
  for (let p = 0; p < places; ++p) {
    for (let w = 0; w < width; ++w) xData[p * width + w] = at(p);
  }
  const series = [];
  for (let line = 0; line < lines; ++line) {
    const values = new Array(places * width);
    const rowsOf = new Int32Array(places * width);
    for (let p = 0; p < places; ++p) {
      const k = line * places + p;
      const [a, b] = Number.isNaN(least[k]) ? [null, null] :
        [least[k], most[k]];
      if (width === 1) {
        values[p] = a;
        rowsOf[p] = leastRow[k];
      } else {
        values[2 * p] = a;
        values[2 * p + 1] = b;
        rowsOf[2 * p] = leastRow[k];
        rowsOf[2 * p + 1] = mostRow[k];
      }
    }
    const band = bands ? [[], []] : null;
    for (let p = 0; bands && p < places; ++p) {
      const k = line * places + p;
      for (const [side, from] of [[0, bandLow], [1, bandHigh]]) {
        const v = Number.isNaN(from[k]) ? null : from[k];
        for (let w = 0; w < width; ++w) band[side].push(v);
      }
    }
    series.push({
      group: groups[Math.floor(line / shownFigures.length)],
      figure: shownFigures[line % shownFigures.length],
      values, rows: rowsOf, band,
    });
  }
  return {xColumn, groupColumn, categories, xs: xData, series,
    summarised: !exact || pairs, groups: groups.length, drawnGroups,
    names: job.figureNames,
    xTitle: xColumn < 0 ? 'Line' : job.sheet.header[xColumn],
    groupTitle: groupColumn < 0 ? '' : job.sheet.header[groupColumn]};
}
