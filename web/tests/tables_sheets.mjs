// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Sheets of generated tables for the Many tables view's tests and benchmark,
// the same every run, and the native tool to compare the view with.

import {spawnSync} from 'node:child_process';

export const COUNTS = ['UI', 'UG', 'IG', 'UIG', 'U', 'I', 'G', 'other'];

// A small generator with a fixed seed.
export function generator(seed = 0x2545F491) {
  const random = () => {
    seed ^= seed << 13; seed >>>= 0;
    seed ^= seed >>> 17;
    seed ^= seed << 5; seed >>>= 0;
    return seed / 2 ** 32;
  };
  return {
    random,
    integer: (n) => Math.floor(random() * n),
    pick: (items) => items[Math.floor(random() * items.length)],
  };
}

// One field as a spreadsheet writes it with `delimiter`: quoted when it
// holds the delimiter, a quote or a line break.
export const field = (text, delimiter) =>
  new RegExp(`[${delimiter === '\t' ? '\\t' : delimiter}"\\r\\n]`).test(text) ?
    `"${text.replace(/"/g, '""')}"` : text;
export const sheetText = (rows, delimiter = '\t', end = '\n') =>
  rows.map((r) => r.map((t) => field(t, delimiter)).join(delimiter) + end)
      .join('');

// Rows as a research group's sheet has them: a year, a place, counts of
// papers, about one cell in twenty empty.
export function realisticRows(n, seed) {
  const g = generator(seed);
  const places = ['Netherlands', 'Korea, Republic of', 'Côte d\'Ivoire',
    'United States', 'Brazil', 'Japan', 'South Africa', 'India'];
  const rows = [['year', 'country', ...COUNTS]];
  for (let r = 0; r < n; ++r) {
    const scale = 1 + g.integer(2000);
    rows.push([String(1980 + r % 45), g.pick(places),
      ...COUNTS.map(() => g.random() < 0.05 ? '' :
        String(g.integer(scale)))]);
  }
  return rows;
}

// Every kind of table the cross-check has, bar the slow negative ones, with
// labels that need quoting in CSV and TSV, and rows the tool refuses.
export function mixedRows(n, seed) {
  const g = generator(seed);
  const unreadable = ['12a', 'abc', '1,5', '--1', 'inf', 'nan', '0x10',
    '1 2', '1e40', '½', '١٢', '"', '1.2.3'];
  const kinds = [
    () => String(g.integer(200)),
    () => g.random() < 0.5 ? g.pick(['', ' ', '  ']) : String(g.integer(20)),
    () => (g.random() * 100).toFixed(g.integer(6)),
    () => `${(g.random() * 10).toFixed(2)}e${g.integer(7) - 3}`,
    () => ' '.repeat(g.integer(3)) + String(g.integer(99)),
    () => String(g.pick([16777216, 16777217, 8388608, 1, 0, 2, 3])),
    () => g.random() < 0.3 ? g.pick(unreadable) : String(g.integer(9)),
    () => g.pick(['1e30', '3e38', '1e-30', '1']),
  ];
  const labels = ['plain', 'with, comma', 'say "yes"', 'two\nlines',
    'tab\there', 'semi;colon', 'Zürich', '  spaced  ', ''];
  const rows = [['table', 'name', ...COUNTS, 'note']];
  for (let r = 0; r < n; ++r) {
    const kind = kinds[r % kinds.length];
    const row = [String(r + 1), g.pick(labels), ...COUNTS.map(() => kind()),
      g.pick(labels)];
    // Now and then a row with a field too few, which the tool refuses.
    if (r % 37 === 36) row.pop();
    rows.push(row);
  }
  return rows;
}

// What quindle-tables writes for `input` (text or bytes).
export function tool(path, input, ...options) {
  const run = spawnSync(path, ['--quiet', ...options],
      {input, maxBuffer: 1 << 30});
  if (run.status !== 0 && run.status !== 1) {
    throw new Error(`${path} failed: ${run.stderr}`);
  }
  return run.stdout;
}

// RFC 4180 records of a CSV text, for comparing cells.
export function parseCsv(text, delimiter = ',') {
  const records = [];
  let record = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; ++i; }
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === delimiter) { record.push(cell); cell = ''; }
    else if (c === '\n') { record.push(cell); records.push(record); record = []; cell = ''; }
    else if (c !== '\r') cell += c;
  }
  return records;
}
