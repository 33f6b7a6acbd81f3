// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The sorting of the Many tables view's rows, for the table's columns. It
// goes in slices, as the filter does, so 100,000 rows sort without stopping
// the page.

import {SLICE_MS, cellText, eachRow, job, pause, rowOf} from './common.js';

const collator = new Intl.Collator(undefined, {numeric: true});

// `indices` in the order `compare` gives them, equal ones in the order
// they come: merges of runs twice as long each time, with the page's
// turn between slices. Null when another sheet took the view's place.
export async function sorted(indices, compare) {
  const id = job.id;
  const n = indices.length;
  let from = indices;
  let to = new Uint32Array(n);
  let sliceStart = performance.now();
  let steps = 0;
  for (let width = 1; width < n; width *= 2) {
    for (let low = 0; low < n; low += 2 * width) {
      const middle = Math.min(low + width, n);
      const high = Math.min(low + 2 * width, n);
      let i = low;
      let j = middle;
      for (let k = low; k < high; ++k) {
        to[k] = j >= high || (i < middle && compare(from[i], from[j]) <= 0) ?
          from[i++] : from[j++];
        if ((++steps & 4095) === 0 &&
            performance.now() - sliceStart > SLICE_MS) {
          await pause();
          if (job?.id !== id) return null;
          sliceStart = performance.now();
        }
      }
    }
    [from, to] = [to, from];
  }
  return from;
}

// A column's sort keys, one number a row, NaN for an empty cell or an
// absent figure: the line, the figures, any other column's numbers where
// every one of its cells is a number or empty, else each text's place
// among the column's texts.
export async function sortKeys(column) {
  const figures = job.sheet.header.length;
  const f = job.figureAt.get(column - figures);
  const keys = new Float64Array(job.rows);
  if (column === -1 || f !== undefined) {
    const read = await eachRow(job.rows, (r) => {
      const {piece, at} = rowOf(r);
      keys[r] = column === -1 ? piece.lines[at] :
        piece.values[at * job.figureCount + f];
    });
    return read ? keys : null;
  }
  const texts = new Array(job.rows);
  let numbers = true;
  const read = await eachRow(job.rows, (r) => {
    const {piece, at} = rowOf(r);
    const text = cellText(piece, at, column).trim();
    texts[r] = text;
    const number = text === '' ? NaN : Number(text);
    if (text !== '' && Number.isNaN(number)) numbers = false;
    keys[r] = number;
  });
  if (!read) return null;
  if (numbers) return keys;
  const places = new Map();
  for (const text of texts) if (text !== '') places.set(text, 0);
  const distinct = [...places.keys()];
  const ranks = await sorted(Uint32Array.from(distinct.keys()),
      (a, b) => collator.compare(distinct[a], distinct[b]));
  if (!ranks) return null;
  // Texts the collation holds equal share a place.
  let place = 0;
  ranks.forEach((k, i) => {
    if (i > 0 && collator.compare(distinct[ranks[i - 1]], distinct[k])) {
      ++place;
    }
    places.set(distinct[k], place);
  });
  const placed = await eachRow(job.rows, (r) => {
    keys[r] = texts[r] === '' ? NaN : places.get(texts[r]);
  });
  return placed ? keys : null;
}
