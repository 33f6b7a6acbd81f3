// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view in Firefox, opened from disk: what
// tables_view_test.mjs checks in Chromium of a European sheet, the chart per
// country, the SVG, sorting and filtering, Cancel, a stray paste and
// axe-core, through what Firefox's driver offers: files are dropped and
// saved through the page itself.
//
//   node tables_view_firefox_test.mjs PAGE.html QUINDLE_TABLES

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, afterEach, before, beforeEach, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {axeFaults, launch} from './browser.mjs';
import {COUNTS, parseCsv, realisticRows, sheetText, tool}
  from './tables_sheets.mjs';
import {assertSameParts} from './zip_parts.mjs';

const [pagePath, toolPath] = process.argv.slice(2);
const url = pathToFileURL(path.resolve(pagePath)).href;

let browser;
let page;
before(async () => { browser = await launch('firefox'); });
after(async () => { await browser.close(); });
beforeEach(async () => {
  page = await browser.newPage();
  await page.goto(`${url}#tables`);
  await page.waitForSelector('html[data-ready]');
});
afterEach(async () => { await page.close(); });

const shownSheet = () => page.evaluate(() =>
  document.documentElement.dataset.tables);
async function waitForSheet(before) {
  await page.waitForFunction((b) =>
    document.documentElement.dataset.tables !== b &&
    document.documentElement.dataset.tables !== undefined, before);
}
// A file dropped on the view: `content` text or bytes. (Firefox leaves out
// the text of a paste event made by a script.)
async function drop(content, name, wait = true) {
  const before = await shownSheet();
  await page.evaluate(({text, bytes, n}) => {
    const data = new DataTransfer();
    data.items.add(new File([text ?? new Uint8Array(bytes)], n,
        {type: 'text/csv'}));
    document.getElementById('tables').dispatchEvent(new DragEvent('drop',
        {dataTransfer: data, bubbles: true, cancelable: true}));
  }, typeof content === 'string' ? {text: content, n: name} :
    {bytes: [...content], n: name});
  if (wait) await waitForSheet(before);
}
// What a button saves, caught from the link the page clicks.
async function saved(button) {
  await page.evaluate(() => {
    window.savedFile = new Promise((resolve) => {
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function() {
        HTMLAnchorElement.prototype.click = click;
        fetch(this.href).then((r) => r.arrayBuffer())
            .then((b) => resolve([...new Uint8Array(b)]));
      };
    });
  });
  await page.click(button);
  return Buffer.from(await page.evaluate(() => window.savedFile));
}
const status = () => page.textContent('#tables-status');

describe('in Firefox', () => {
  test('a ";" Windows-1252 sheet with decimal commas is read so, unticked, ' +
      'as the tool reads it', async () => {
    const rows = [['Land', 'Jahr', ...COUNTS],
      ['Deutschland', '2001', '110,92', '21', '7,5', '12', '331', '64', '85',
        '11'],
      ['\u00d6sterreich \u20ac', '2001', '48', '21,25', '7', '12', '331', '64',
        '85', '11']];
    const windows = Buffer.from(sheetText(rows, ';', '\r\n')
        .replace('\u20ac', '\x80'), 'latin1');
    await drop(windows, 'laender.csv');
    assert.ok(await page.evaluate(() =>
      document.getElementById('tables-comma').checked));
    assert.match(await status(), /^2 rows computed\. .*laender\.csv writes its counts with a comma as the decimal point/);
    assert.ok(tool(toolPath, windows).equals(await saved('#tables-download')));
    assertSameParts(await saved('#tables-xlsx'),
        tool(toolPath, windows, '--format', 'xlsx'));
    assert.ok(tool(toolPath, windows, '--decimal-comma', '--output-delimiter',
        ';').equals(await saved('#tables-download-semicolons')));
  });

  test('a sheet of UIGP saves as the tool\'s --actors UIGP, and the chart ' +
      'draws a triad', async () => {
    const actors = fs.readFileSync(
        new URL('../../tests/data/actors.csv', import.meta.url));
    await drop(actors, 'actors.csv');
    assert.equal(await page.inputValue('#tables-actors'), 'UIGP');
    // The tool writes no workbook of other actors, nor does the page.
    assert.ok(await page.evaluate(() =>
      document.getElementById('tables-xlsx').hidden));
    const csv = await saved('#tables-download');
    assert.ok(tool(toolPath, actors, '--actors', 'UIGP').equals(csv));
    await page.click('.tables-series input[value="T_UIP_mbit"]');
    await page.waitForFunction(() => document.getElementById('tables-plot')
        .chartData()?.series.length === 2);
    const drawn = await page.evaluate(() => document
        .getElementById('tables-plot').chartData().series
        .map((s) => [s.label, s.values]));
    const cells = parseCsv(csv.toString('utf8'));
    const t = cells[0].indexOf('T_UIP_mbit');
    assert.deepEqual(drawn[1],
        ['T_UIP_mbit', cells.slice(1).map((r) => Number(r[t]))]);
  });

  test('five countries over thirty years: one line per country, and the ' +
      'SVG of the lines shown; sorted and filtered', async () => {
    const countries = ['Deutschland', 'France', 'Italia', 'Polska', 'Sverige'];
    const rows = [['Land', 'Jahr', ...COUNTS]];
    for (let year = 1991; year <= 2020; ++year) {
      countries.forEach((land, k) => rows.push([land, String(year),
        String(year - 1980 + 7 * k), '20', '30', '40', '50', '60', '70', '80']));
    }
    const sheet = sheetText(rows);
    await drop(sheet, 'laender.tsv');
    const drawn = await page.evaluate(() => {
      const data = document.getElementById('tables-plot').chartData();
      return {xs: data.xs, labels: data.series.map((s) => s.label),
        values: data.series.map((s) => s.values)};
    });
    assert.deepEqual(drawn.xs, Array.from({length: 30}, (_, i) => 1991 + i));
    assert.equal(drawn.labels.length, 15);
    const written = parseCsv(tool(toolPath, sheet).toString('utf8'));
    const t = written[0].indexOf('T_mbit');
    assert.equal(drawn.labels[3], 'France T_mbit');
    assert.deepEqual(drawn.values[3].map((v) => String(Number(v.toPrecision(15)))),
        written.filter((r) => r[0] === 'France').map((r) => r[t]));
    // Only T, Italia's hidden from the legend: the SVG holds the other four.
    await page.click('#tables-series-1');
    await page.click('#tables-series-2');
    await page.waitForFunction(() => document.getElementById('tables-plot')
        .chartData()?.series.length === 5);
    await page.click('#tables-plot .u-legend .u-series:nth-child(4)');
    const svg = (await saved('#tables-svg')).toString('utf8');
    assert.deepEqual([...svg.matchAll(/<polyline[^>]*><title>([^<]*)</g)]
        .map((m) => m[1]), ['Deutschland T_mbit', 'France T_mbit',
      'Polska T_mbit', 'Sverige T_mbit']);

    await page.fill('#tables-filter', 'Sverige');
    await page.waitForFunction(() => document.getElementById('tables-shown')
        .textContent.startsWith('30 rows'));
    await page.click('#tables-table thead th:nth-child(12) button');
    await page.click('#tables-table thead th:nth-child(12) button');
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll('#tables-table tbody tr:not(.spacer)')]
          .map((tr) => [tr.cells[1].textContent, Number(tr.cells[11].title)]));
    assert.ok(shown.every(([land]) => land === 'Sverige'));
    const values = shown.map(([, v]) => v);
    assert.deepEqual(values, [...values].sort((a, b) => b - a));
  });

  test('the bootstrap columns save as the tool writes them, and the chart ' +
      'and its SVG draw each interval as a band', async () => {
    const sheet = sheetText(realisticRows(120, 29));
    await page.evaluate(() => {
      document.getElementById('tables-bootstrap').checked = true;
      document.getElementById('tables-b').value = '300';
      document.getElementById('tables-seed').value = '2024';
    });
    await drop(sheet, 'years.csv');
    assert.ok(tool(toolPath, sheet, '--bootstrap', '300',
        '--seed', '2024').equals(await saved('#tables-download')));
    const bands = await page.evaluate(() =>
      document.getElementById('tables-plot').chartData().series
          .map((s) => s.band.low.filter((v, i) => v < s.band.high[i]).length));
    assert.ok(bands.length >= 3 && bands.every((n) => n > 0), String(bands));
    const svg = (await saved('#tables-svg')).toString('utf8');
    assert.equal(svg.match(/<polygon /g)?.length, bands.length);
  });

  test('Cancel leaves the focus on Open; a stray file keeps the results; ' +
      'axe-core finds nothing', async () => {
    const small = sheetText(realisticRows(30, 4));
    await drop(small, 'small.tsv');
    assert.deepEqual(await axeFaults(page), [], 'with a sheet');
    await drop('name,U,I,G\nx,1,2,3\n', 'stray.csv');
    assert.match(await status(), /cannot be read: .* stay below\.$/);
    assert.ok(tool(toolPath, small).equals(await saved('#tables-download')));

    await drop(sheetText(realisticRows(30000, 5)), 'big.tsv', false);
    await page.waitForFunction(() =>
      document.getElementById('tables-progress').value > 500);
    await page.click('#tables-cancel');
    assert.equal(await page.evaluate(() => document.activeElement.id),
        'tables-open');
    assert.match(await status(), /^Cancelled: /);
  });
});

describe('in Firefox, as a newcomer meets it', () => {
  const example = fs.readFileSync(new URL('../example.tsv', import.meta.url),
      'utf8');
  beforeEach(() => page.setViewportSize({width: 1280, height: 1000}));
  async function tryExample() {
    const before = await shownSheet();
    await page.click('#tables-example');
    await waitForSheet(before);
  }
  // The key's visible text, with the pointer at `fraction` of the chart's
  // width or away from it.
  const key = (fraction) => page.evaluate((f) => {
    const over = document.querySelector('#tables-plot .u-over');
    const box = over.getBoundingClientRect();
    const move = (type, x) => over.dispatchEvent(new MouseEvent(type, {
      bubbles: true, clientX: x, clientY: box.top + box.height / 2}));
    if (f === null) {
      move('mouseleave', box.left - 10);
    } else {
      const x = box.left + 2 + f * (box.width - 4);
      move('mouseenter', x);
      move('mousemove', x);
    }
    return [...document.querySelectorAll('#tables-plot .u-series')]
        .filter((tr) => tr.getClientRects().length)
        .map((tr) => [tr.querySelector('.u-label').textContent,
          tr.querySelector('.u-value').textContent].filter(Boolean).join(' '))
        .join(' ');
  }, fraction);

  test('one click computes the example as the tool does; the key has no ' +
      'colons, and beside a point the table\'s two-decimal texts', async () => {
    await tryExample();
    assert.ok(tool(toolPath, example).equals(await saved('#tables-download')));
    assert.equal(await key(null), 'NL T_mbit NL I_mbit NL R_mbit');
    const cells = await page.evaluate(() =>
      [...document.querySelectorAll('#tables-table tr:not(.spacer)')]
          .map((tr) => [...tr.cells].slice(1).map((c) => c.textContent)));
    const at = (name) => cells[1][cells[0].indexOf(name)];
    assert.equal(await key(0), `year 2013 NL T_mbit ${at('T_mbit')} ` +
        `NL I_mbit ${at('I_mbit')} NL R_mbit ${at('R_mbit')}`);
  });

  test('a table wider than its box says so, with a shadow on each side ' +
      'that has columns out of view', async () => {
    await page.evaluate(() => {
      document.getElementById('tables-uncertainty').checked = true;
      document.getElementById('tables-bootstrap').checked = true;
      document.getElementById('tables-b').value = '200';
    });
    await tryExample();
    const state = () => page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(
          ['tables-more', 'tables-edge-left', 'tables-edge-right']
              .map((id) => !document.getElementById(id).hidden))));
    }));
    assert.deepEqual(await state(), [true, false, true]);
    await page.evaluate(() => {
      const scroller = document.getElementById('tables-scroll');
      scroller.scrollLeft = scroller.scrollWidth;
    });
    assert.deepEqual(await state(), [true, true, false]);
  });
});

describe('in Firefox, dark', () => {
  test('axe-core finds nothing in the dark theme, the window or the view',
      async () => {
        const dark = await launch('firefox', {dark: true});
        const own = page;
        try {
          const p = await dark.newPage();
          await p.goto(url);
          await p.waitForSelector('html[data-ready]');
          assert.ok(await p.evaluate(() =>
            matchMedia('(prefers-color-scheme: dark)').matches));
          assert.deepEqual(await axeFaults(p), [], 'the window');
          page = p;
          await page.goto(`${url}#tables`);
          await page.waitForSelector('html[data-ready]');
          await drop(sheetText(realisticRows(30, 4)), 'small.tsv');
          assert.deepEqual(await axeFaults(page), [], 'the view');
        } finally {
          page = own;
          await dark.close();
        }
      });
});
