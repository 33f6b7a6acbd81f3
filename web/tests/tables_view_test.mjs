// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view in a real browser, opened from disk: what it saves
// and copies against what the native quindle-tables writes for the same
// sheet, byte for byte (a workbook part by part); files dropped and opened;
// refusals; Cancel in a big sheet; the chart; and the whole view by keyboard
// alone.
//
//   node tables_view_test.mjs PAGE.html QUINDLE_TABLES

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, afterEach, before, beforeEach, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {axeFaults, launch} from './browser.mjs';
import {COUNTS, mixedRows, parseCsv, realisticRows, sheetText, tool}
  from './tables_sheets.mjs';
import {assertSameParts} from './zip_parts.mjs';

const [pagePath, toolPath] = process.argv.slice(2);
const url = pathToFileURL(path.resolve(pagePath)).href;

let browser;
let page;
before(async () => {
  browser = await launch();
  await browser.context.grantPermissions(['clipboard-read',
    'clipboard-write']);
});
after(async () => { await browser.close(); });
beforeEach(async () => {
  page = await browser.context.newPage();
  page.on('pageerror', (e) => { throw e; });
  await page.goto(`${url}#tables`);
  await page.waitForSelector('html[data-ready]');
});
afterEach(async () => { await page.close(); });

// Pastes `text` into the view as a spreadsheet's cells arrive, and waits for
// every row.
async function paste(text) {
  const before = await page.evaluate(() =>
    document.documentElement.dataset.tables);
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.getElementById('tables').dispatchEvent(new ClipboardEvent(
        'paste', {clipboardData: data, bubbles: true}));
  }, text);
  await waitForSheet(before);
}
async function waitForSheet(before) {
  await page.waitForFunction((b) =>
    document.documentElement.dataset.tables !== b &&
    document.documentElement.dataset.tables !== undefined, before,
  {timeout: 120000});
}
async function download(button = '#tables-download') {
  const [file] = await Promise.all([page.waitForEvent('download'),
    page.click(button)]);
  return fs.readFileSync(await file.path());
}
// The cells of the rows the table shows now, header row first.
const shownCells = () => page.evaluate(() =>
  [...document.querySelectorAll('#tables-table tr:not(.spacer)')]
      .map((tr) => [...tr.cells].slice(1).map((c) => c.textContent)));
// Drops a file of `bytes` on the view.
async function drop(bytes, name) {
  const before = await page.evaluate(() =>
    document.documentElement.dataset.tables);
  await page.evaluate(({b, n}) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(b)], n, {type: 'text/csv'}));
    const view = document.getElementById('tables');
    view.dispatchEvent(new DragEvent('dragover', {dataTransfer: data,
      bubbles: true, cancelable: true}));
    view.dispatchEvent(new DragEvent('drop', {dataTransfer: data,
      bubbles: true, cancelable: true}));
  }, {b: [...bytes], n: name});
  await waitForSheet(before);
}

describe('in and out', () => {
  test('a pasted sheet saves as the tool\'s CSV and copies as its TSV, ' +
      'which pastes back as the same cells', async () => {
    const sheet = sheetText(mixedRows(400, 18));
    await paste(sheet);
    const csv = await download();
    assert.ok(tool(toolPath, sheet).equals(csv),
        'the saved CSV differs from the tool\'s');
    assertSameParts(await download('#tables-xlsx'),
        tool(toolPath, sheet, '--format', 'xlsx'),
        'the saved workbook against the tool\'s');
    const refused = (await page.textContent('#tables-status'))
        .match(/^[\d,]+ rows read: [\d,]+ computed, ([\d,]+) refused/);
    assert.ok(refused, await page.textContent('#tables-status'));

    await page.click('#tables-copy');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied,
        tool(toolPath, sheet, '--format', 'tsv').toString('utf8'));

    // Pasted back, every cell is read as it was: the first sheet's columns
    // come back as the second's, its figures computed again.
    const first = parseCsv(csv.toString('utf8'));
    await paste(copied);
    const again = await download();
    assert.ok(tool(toolPath, copied).equals(again));
    const second = parseCsv(again.toString('utf8'));
    assert.equal(second.length, first.length);
    const input = first[0].indexOf('T_mbit');
    for (let r = 0; r < first.length; ++r) {
      assert.deepEqual(second[r].slice(0, input), first[r].slice(0, input),
          `row ${r}`);
    }
    const shown = await shownCells();
    assert.deepEqual(shown[0].slice(0, input), first[0].slice(0, input));
    assert.deepEqual(shown[1].slice(0, input), first[1].slice(0, input));
  });

  test('a dropped file: byte-order mark, CRLF, semicolons, decimal commas ' +
      'and labels in Windows-1252 come back as the tool writes them',
  async () => {
    const rows = [['land', ...COUNTS],
      ['Danmark', '1,5', '2', '3,25', '4', '5', '6', '7', '8'],
      ['K\u00f8benhavn', '10', '20', '30', '40', '50', '60', '70', '80'],
      ['Z\u00fcrich \u20ac', '0,5', '', '', '1', '', '2,75', '', '3']];
    const text = sheetText(rows, ';', '\r\n');
    // As Excel saves "CSV" on Windows: in Windows-1252, without a mark.
    const windows = Buffer.from(text.replace('\u20ac', '\x80'), 'latin1');
    await page.check('#tables-comma');
    await drop(windows, 'lande.csv');
    assert.match(await page.textContent('#tables-status'),
        /^3 rows computed\..*lande\.csv is not UTF-8; it was read as Windows-1252\./);
    const csv = await download();
    assert.ok(tool(toolPath, windows, '--decimal-comma').equals(csv));
    assert.ok(csv.toString('utf8').includes('Z\u00fcrich \u20ac'));
    // Without the decimal comma, the same file again: "1,5" is refused.
    // The sheet shown before the change, so that the wait cannot miss a
    // recomputation that is over before it starts to look.
    const shown = await page.evaluate(() =>
      document.documentElement.dataset.tables);
    await page.uncheck('#tables-comma');
    await waitForSheet(shown);
    const unticked = parseCsv((await download()).toString('utf8'));
    assert.deepEqual(unticked.map((r) => r.at(-1).endsWith(
        'Use \'.\' as the decimal point.')), [false, true, false, true]);
    assert.match(await page.textContent('#tables-status'),
        /2 rows were refused for a comma in a count: if the comma is the decimal point, tick Decimal comma\./);

    // UTF-8 with its mark: a byte that is not UTF-8 is refused in its row,
    // as the tool refuses it.
    const marked = Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]),
      Buffer.from(text, 'utf8')]);
    const broken = Buffer.from(marked.toString('latin1')
        .replace('K\u00c3\u00b8benhavn', 'K\u00f8benhavn'), 'latin1');
    await drop(broken, 'marked.csv');
    assert.ok(tool(toolPath, broken).equals(await download()));
  });

  test('a refused row is marked and says why; a refused sheet says why',
      async () => {
        const rows = [['year', ...COUNTS],
          ['2001', '10', '20', '30', '40', '50', '60', '70', '80'],
          ['2002', '10', '20', '30', '40', '50', '60', '12a', '80'],
          ['2003', '10', '20', '30'],
          ['2004', '5', '5', '5', '20', '10', '10', '10', '40']];
        const sheet = sheetText(rows);
        await paste(sheet);
        const expected = tool(toolPath, sheet, '--format', 'jsonl')
            .toString('utf8').trim().split('\n').map((l) => JSON.parse(l));
        const marked = await page.evaluate(() =>
          [...document.querySelectorAll('#tables-table tbody tr:not(.spacer)')]
              .map((tr) => [tr.classList.contains('refused'),
                tr.cells[tr.cells.length - 1].textContent]));
        assert.deepEqual(marked, expected.map((e) =>
          [e.error !== null, e.error ?? '']));
        assert.match(expected[1].error, /G on line 3/);
        assert.match(expected[2].error, /Line 4 cannot be read/);
        assert.match(await page.textContent('#tables-status'),
            /^4 rows read: 2 computed, 2 refused/);
        // Every header cell is a real one.
        assert.deepEqual(await page.evaluate(() =>
          [...document.querySelectorAll('#tables-table thead th')]
              .map((th) => th.scope)), Array(16).fill('col'));

        // A stray paste that cannot be read says why and leaves the results
        // in place.
        await paste('name,U,I,G\nx,1,2,3\n');
        assert.match(await page.textContent('#tables-status'),
            /^The pasted sheet cannot be read: No columns are named UI, UG, IG, UIG and other.* The results of the sheet pasted before stay below\.$/);
        assert.ok(await page.isVisible('#tables-result'));
        assert.ok(tool(toolPath, sheet).equals(await download()));
      });
});

describe('the table', () => {
  test('T, I and R with two decimals and every digit on hover, numbers ' +
      'right-aligned, labels left; Copy and Download keep every digit',
  async () => {
    const rows = [['year', 'country', ...COUNTS],
      ['2001', 'Chile', '91', '184', '88', '103', '72', '52', '125', '60'],
      ['2002', 'Peru', '10', '20', '30', '40', '50', '60', '70', '80'],
      ['2003', 'Laos', '48', '21', '7', '12', '331', '64', '85', '11'],
      ['2004', 'Fiji', '70', '33', '12', '21', '371', '79', '97', '12'],
      ['2005', 'Cuba', '1', '', '', '', '', '', '', '1']];
    const sheet = sheetText(rows);
    await paste(sheet);
    const written = parseCsv(tool(toolPath, sheet).toString('utf8'));
    const cells = await page.evaluate(() =>
      [...document.querySelectorAll('#tables-table tr:not(.spacer)')]
          .map((tr) => [...tr.cells].slice(1).map((c) => ({text: c.textContent,
            title: c.title, align: getComputedStyle(c).textAlign}))));
    const figures = new Set(['T_mbit', 'I_mbit', 'R_mbit']);
    const header = written[0];
    assert.deepEqual(cells[0].map((c) => c.text), header);
    for (let r = 1; r < written.length; ++r) {
      header.forEach((name, c) => {
        const whole = written[r][c];
        const cell = cells[r][c];
        const where = `${name} of row ${r}`;
        assert.equal(cell.text, figures.has(name) && whole !== '' ?
          Number(whole).toFixed(2) : whole, where);
        if (whole !== '') assert.equal(cell.title, whole, where);
        assert.equal(cell.align, ['year', 'country', 'error'].includes(name) ?
          'left' : 'right', where);
      });
    }
    // As papers give them: R at its two decimals, and a whole I.
    assert.deepEqual([written[1][12], cells[1][12].text], ['-0.01', '-0.01']);
    assert.deepEqual([written[4][11], cells[4][11].text], ['107', '107.00']);
    await page.click('#tables-copy');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
        tool(toolPath, sheet, '--format', 'tsv').toString('utf8'));
    assert.ok(tool(toolPath, sheet).equals(await download()));
  });

  test('scrolled a few rows at a time, a screen, far and back, the table ' +
      'shows the sheet\'s rows in view, in order, and no gap', async () => {
    const rows = realisticRows(600, 5);
    await paste(sheetText(rows));
    for (const top of [72, 144, 216, 696, 672, 600, 9600, 9552, 14376, 0]) {
      const shown = await page.evaluate((to) => new Promise((resolve) => {
        const scroller = document.getElementById('tables-scroll');
        scroller.scrollTop = to;
        // Drawn in the frame after the scroll.
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const box = scroller.getBoundingClientRect();
          // The header's cells stay at the top; the header itself scrolls.
          const head = document.querySelector('#tables-table thead th')
              .getBoundingClientRect();
          const trs = [...document.querySelectorAll(
              '#tables-table tbody tr:not(.spacer)')];
          resolve({rows: trs.map((tr) => [tr.getAttribute('aria-rowindex'),
            ...[...tr.cells].slice(0, 3).map((c) => c.textContent)]),
          top: trs[0].getBoundingClientRect().top - head.bottom,
          bottom: trs.at(-1).getBoundingClientRect().bottom - box.bottom});
        }));
      }), top);
      const where = `scrolled to ${top}`;
      shown.rows.forEach(([index, line, year, country], k) => {
        const first = Number(shown.rows[0][0]);
        assert.equal(Number(index), first + k, where);
        assert.equal(line, index, where);
        assert.deepEqual([year, country], rows[Number(index) - 1].slice(0, 2),
            where);
      });
      assert.ok(shown.top <= 0, `${where}: a gap above`);
      assert.ok(shown.bottom >= 0 || shown.rows.at(-1)[0] === '601',
          `${where}: a gap below`);
    }
  });
});

describe('European sheets', () => {
  test('a ";" file in Windows-1252 with decimal commas is recognised and ' +
      'read so with the box unticked, as the tool reads it', async () => {
    const rows = [['Land', 'Jahr', ...COUNTS],
      ['Deutschland', '2001', '110,92', '21', '7,5', '12', '331', '64', '85',
        '11'],
      ['\u00d6sterreich', '2001', '48', '21,25', '7', '12', '331', '64', '85',
        '11'],
      ['Fran\u00e7ais \u20ac', '2001', '5', '5', '5', '20', '10', '10', '10',
        '40']];
    const windows = Buffer.from(sheetText(rows, ';', '\r\n')
        .replace('\u20ac', '\x80'), 'latin1');
    assert.ok(!await page.isChecked('#tables-comma'));
    await drop(windows, 'laender.csv');
    assert.ok(await page.isChecked('#tables-comma'));
    assert.match(await page.textContent('#tables-status'),
        /^3 rows computed\. .*laender\.csv writes its counts with a comma as the decimal point \("1,5"\), and was read so\. laender\.csv is not UTF-8; it was read as Windows-1252\./);
    const csv = await download();
    assert.ok(tool(toolPath, windows).equals(csv));
    assert.ok(tool(toolPath, windows, '--decimal-comma').equals(csv));
    assertSameParts(await download('#tables-xlsx'),
        tool(toolPath, windows, '--format', 'xlsx'));
    // Downloaded back as it came, with ';' and decimal commas: the tool's
    // --output-delimiter ';', every figure the CSV's with a comma.
    const semicolons = await download('#tables-download-semicolons');
    assert.ok(tool(toolPath, windows, '--decimal-comma', '--output-delimiter',
        ';').equals(semicolons));
    const [commaCells, pointCells] = [parseCsv(semicolons.toString('utf8'),
        ';'), parseCsv(csv.toString('utf8'))];
    const t = pointCells[0].indexOf('T_mbit');
    assert.deepEqual(commaCells[1].slice(0, t), rows[1]);
    assert.match(pointCells[1][t], /\./);
    for (let r = 1; r < pointCells.length; ++r) {
      assert.deepEqual(commaCells[r].slice(t, t + 4),
          pointCells[r].slice(t, t + 4).map((v) => v.replace('.', ',')));
    }
    // The tool says so on standard error.
    fs.writeFileSync('/tmp/quindle-laender.csv', windows);
    const run = spawnSync(toolPath, ['/tmp/quindle-laender.csv'],
        {encoding: 'utf8'});
    fs.rmSync('/tmp/quindle-laender.csv');
    assert.equal(run.status, 0);
    assert.match(run.stderr, /writes its counts with a comma as the decimal point/);
    // A point among the commas: not recognised, and both say how to read
    // the commas.
    const mixed = sheetText([...rows.slice(0, 3),
      ['Italia', '2001', '1.5', '2', '3', '4', '5', '6', '7', '8']], ';');
    const shown = await page.evaluate(() =>
      document.documentElement.dataset.tables);
    await page.uncheck('#tables-comma');
    await waitForSheet(shown);
    await paste(mixed);
    assert.match(await page.textContent('#tables-status'),
        /^3 rows read: 1 computed, 2 refused, .* 2 rows were refused for a comma in a count: if the comma is the decimal point, tick Decimal comma\./);
    assert.ok(!await page.isChecked('#tables-comma'));
    const mixedRun = spawnSync(toolPath, [], {input: mixed, encoding: 'utf8'});
    assert.match(mixedRun.stderr, /2 rows were refused for a comma in a count: if the comma is the decimal point, give --decimal-comma\./);
  });
});

describe('tables of more actors', () => {
  const actorsFile = fs.readFileSync(
      new URL('../../tests/data/actors.csv', import.meta.url));
  const chartData = () => page.evaluate(() =>
    document.getElementById('tables-plot').chartData());

  test('a sheet of UIGP gives the tool\'s --actors UIGP bytes, and the ' +
      'chart draws the four-way T and any triad', async () => {
    await drop(actorsFile, 'actors.csv');
    assert.equal(await page.inputValue('#tables-actors'), 'UIGP');
    assert.match(await page.textContent('#tables-status'), /^3 rows computed\./);
    const csv = await download();
    assert.ok(tool(toolPath, actorsFile, '--actors', 'UIGP').equals(csv));
    await page.click('#tables-copy');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
        tool(toolPath, actorsFile, '--actors', 'UIGP', '--format', 'tsv')
            .toString('utf8'));
    assert.ok(await page.isHidden('#tables-download-semicolons'));
    assert.deepEqual(await axeFaults(page), [], 'with every figure offered');

    const cells = parseCsv(csv.toString('utf8'));
    const column = (name) => cells.slice(1)
        .map((r) => Number(r[cells[0].indexOf(name)]));
    const offered = await page.$$eval('.tables-series input',
        (boxes) => boxes.map((b) => b.value));
    for (const name of ['T_UIGP_mbit', 'MR_mbit', 'T_UIP_mbit', 'I_UGP_mbit',
      'R_IGP_mbit', 'MI_UP_mbit', 'I2_mbit', 'TC_mbit', 'DTC_mbit',
      'O_mbit']) {
      assert.ok(offered.includes(name), `${name} is not offered`);
    }
    let drawn = await chartData();
    assert.deepEqual(drawn.xs, column('year'));
    assert.deepEqual(drawn.series.map((s) => s.label), ['T_UIGP_mbit']);
    assert.deepEqual(drawn.series[0].values, column('T_UIGP_mbit'));
    await page.check('.tables-series input[value="T_UIP_mbit"]');
    await page.waitForFunction(() =>
      document.getElementById('tables-plot').chartData()?.series.length === 2);
    drawn = await chartData();
    assert.deepEqual(drawn.series[1].label, 'T_UIP_mbit');
    assert.deepEqual(drawn.series[1].values, column('T_UIP_mbit'));
    // The table shows the figures with two decimals.
    const shown = await shownCells();
    const at = shown[0].indexOf('T_UIP_mbit');
    assert.equal(shown[1][at], column('T_UIP_mbit')[0].toFixed(2));
  });

  test('the Actors box names the actors as --actors does, and a column ' +
      'missing is named as the tool names it', async () => {
    const text = actorsFile.toString('utf8');
    await paste(text);
    const shown = await page.evaluate(() =>
      document.documentElement.dataset.tables);
    await page.fill('#tables-actors', 'uip');
    await page.press('#tables-actors', 'Enter');
    await waitForSheet(shown);
    assert.equal(await page.inputValue('#tables-actors'), 'UIP');
    assert.ok(tool(toolPath, text, '--actors', 'UIP').equals(await download()));
    // The tool's sentence, in the page's words.
    const labels = spawnSync(toolPath, ['--actors', 'UIP'],
        {input: text, encoding: 'utf8'}).stderr
        .match(/: (the columns [^\n]*)with --actors to count them\./)[1];
    assert.ok((await page.textContent('#tables-status')).endsWith(' T' +
        `${labels.slice(1)}in the Actors box to count them.`));

    // Found again from the columns once emptied; IGP left out.
    await page.fill('#tables-actors', '');
    const broken = text.split('\n').map((line) =>
      line.split(',').filter((_, c) => c !== 14).join(',')).join('\n');
    await paste(broken);
    const run = spawnSync(toolPath, ['--actors', 'UIGP'],
        {input: broken, encoding: 'utf8'});
    const why = run.stderr.replace(/^quindle-tables: [^:]*: /, '').trim();
    assert.match(why, /^no column is named IGP: /);
    assert.equal(await page.textContent('#tables-status'),
        `The pasted sheet cannot be read: ${why[0].toUpperCase()}` +
        `${why.slice(1)} The results of the sheet pasted before stay below.`);
  });
});

describe('big sheets', () => {
  test('Cancel in the middle of 100,000 rows stops at once; the page ' +
      'answers while it works, and takes the next sheet', async () => {
    const sheet = sheetText(realisticRows(100000, 7));
    await page.evaluate((t) => {
      const data = new DataTransfer();
      data.setData('text/plain', t);
      document.getElementById('tables').dispatchEvent(new ClipboardEvent(
          'paste', {clipboardData: data, bubbles: true}));
    }, sheet);
    const bar = page.getByRole('progressbar', {name: 'Rows computed'});
    await page.waitForFunction(() => {
      const p = document.getElementById('tables-progress');
      return p.value > 1000 && p.max === 100000;
    }, null, {timeout: 120000});
    assert.equal(await bar.count(), 1);
    // The table scrolls through the rows in so far while the rest is
    // computed, and holds only the rows in view.
    await page.evaluate(() => {
      document.getElementById('tables-scroll').scrollTop = 24 * 500;
    });
    await page.waitForFunction(() => document.querySelector(
        '#tables-table tbody tr[aria-rowindex="502"]'));
    assert.ok(await page.evaluate(() =>
      document.querySelectorAll('#tables-table tbody tr').length) < 80);
    await page.click('#tables-cancel');
    // The focus stays in the view, on a control that stays.
    assert.equal(await page.evaluate(() => document.activeElement.id),
        'tables-open');
    const stopped = await page.evaluate(() =>
      document.getElementById('tables-progress').value);
    assert.ok(stopped < 100000, `all ${stopped} rows were computed`);
    assert.match(await page.textContent('#tables-status'), /^Cancelled: /);
    assert.ok(await page.isHidden('#tables-work'));
    assert.ok(await page.isDisabled('#tables-download'));
    assert.equal(await page.evaluate(() =>
      document.documentElement.dataset.tables), undefined);
    const sheet2 = sheetText(realisticRows(50, 8));
    await paste(sheet2);
    assert.ok(tool(toolPath, sheet2).equals(await download()));
  });
});

describe('the chart', () => {
  test('T, I and R against the years, with its legend, axis titles, zero ' +
      'line, and as a PNG', async () => {
    const rows = [['year', ...COUNTS]];
    for (let y = 2010; y <= 2020; ++y) {
      rows.push([String(y), String(y - 2000), '20', '30', '40', '50', '60',
        '70', '80']);
    }
    await paste(sheetText(rows));
    const chart = await page.evaluate(() => {
      const canvas = document.querySelector('#tables-plot canvas');
      const pixels = canvas.getContext('2d')
          .getImageData(0, 0, canvas.width, canvas.height).data;
      const colours = new Set();
      for (let i = 0; i < pixels.length; i += 4) {
        if (pixels[i + 3]) colours.add(pixels.slice(i, i + 3).join());
      }
      const plot = document.getElementById('tables-plot');
      return {width: canvas.width, colours: colours.size,
        legend: [...plot.querySelectorAll('.u-legend .u-label')]
            .map((e) => e.textContent)};
    });
    assert.ok(chart.width > 300);
    assert.ok(chart.colours > 3, 'the chart is empty');
    assert.deepEqual(chart.legend, ['year', 'T_mbit', 'I_mbit', 'R_mbit']);
    // The axis titles are drawn in the canvas; the chart's name says them.
    assert.equal(await page.getAttribute('#tables-plot', 'aria-label'),
        'Chart of T_mbit, I_mbit, R_mbit, in millibits, against year');
    const png = await download('#tables-png');
    assert.deepEqual([...png.subarray(0, 8)],
        [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]);
  });

  test('labels that are not numbers are one step each, named on the axis',
      async () => {
        const rows = [['country', ...COUNTS],
          ['Chile', '1', '2', '3', '4', '5', '6', '7', '8'],
          ['Peru', '2', '2', '3', '4', '5', '6', '7', '8'],
          ['Laos', '3', '2', '3', '4', '5', '6', '7', '8']];
        await paste(sheetText(rows));
        // The pointer over the first row's point names its label.
        await page.locator('#tables-plot .u-over').scrollIntoViewIfNeeded();
        const over = await page.locator('#tables-plot .u-over').boundingBox();
        await page.mouse.move(over.x + 2, over.y + over.height / 2);
        assert.equal(await page.textContent(
            '#tables-plot .u-legend .u-series:first-child .u-value'), 'Chile');
        await page.mouse.move(over.x + over.width - 2, over.y + 5);
        assert.equal(await page.textContent(
            '#tables-plot .u-legend .u-series:first-child .u-value'), 'Laos');
        assert.match(await page.textContent('#tables-status'),
            /^3 rows computed\./);
      });
});

describe('how sure', () => {
  // The How sure boxes as a researcher fills them before pasting.
  async function askSure({standardErrors, replicates, level, seed}) {
    if (standardErrors) await page.check('#tables-uncertainty');
    await page.check('#tables-bootstrap');
    await page.fill('#tables-b', replicates);
    await page.fill('#tables-level', level);
    await page.fill('#tables-seed', seed);
  }

  // The page's text against the tool's, cell for cell: p too, whose erfc
  // is Quindle's own, so that the WebAssembly build rounds as the native
  // one does.
  function sameAsTool(text, expected, delimiter) {
    const [got, want] = [text, expected].map((t) => parseCsv(t, delimiter));
    assert.equal(got.length, want.length);
    const p = want[0].indexOf('p');
    assert.ok(p >= 0 && want.slice(1).some((row) => row[p] !== ''));
    want.forEach((row, r) => row.forEach((cell, c) => {
      assert.equal(got[r][c], cell, `row ${r}, column ${want[0][c]}`);
    }));
  }

  test('the uncertainty and bootstrap columns save and copy as the tool ' +
      'writes them with the same options, seed and all', async () => {
    const sheet = sheetText(mixedRows(300, 29));
    await askSure({standardErrors: true, replicates: '400', level: '0.9',
      seed: '9007199254740991'});
    await paste(sheet);
    const options = ['--uncertainty', '--bootstrap', '400', '--level', '0.9',
      '--seed', '9007199254740991'];
    const csv = await download();
    sameAsTool(csv.toString('utf8'),
        tool(toolPath, sheet, ...options).toString('utf8'), ',');
    assert.ok(csv.toString('utf8').split('\n')[0].endsWith(
        'T_se,I_se,G2,p,T_mm,T_lo,T_hi,I_lo,I_hi,R_lo,R_hi,T_pct_lo,' +
        'T_pct_hi,I_pct_lo,I_pct_hi,R_pct_lo,R_pct_hi,seed,error'));
    const shown = await shownCells();
    assert.deepEqual(shown[0].slice(-19),
        parseCsv(csv.toString('utf8'))[0].slice(-19));
    await page.click('#tables-copy');
    sameAsTool(await page.evaluate(() => navigator.clipboard.readText()),
        tool(toolPath, sheet, '--format', 'tsv', ...options).toString('utf8'),
        '\t');
    // Without p, byte for byte.
    await page.uncheck('#tables-uncertainty');
    await page.waitForFunction(() => !/T_se/.test(
        document.querySelector('#tables-table thead').textContent));
    await page.waitForSelector('html[data-tables]');
    assert.ok(tool(toolPath, sheet, ...options.slice(1)).equals(
        await download()));
    assertSameParts(await download('#tables-xlsx'),
        tool(toolPath, sheet, '--format', 'xlsx', ...options.slice(1)));

    // A B the tool refuses is refused with its reason.
    await page.fill('#tables-b', '12');
    await page.dispatchEvent('#tables-b', 'change');
    await page.waitForFunction(() => /resamples/.test(
        document.getElementById('tables-status').textContent));
    assert.match(await page.textContent('#tables-status'),
        /B is the number of resamples of each table, from 100 to 10000000 \(2000 is usual\), not 12\./);
  });

  test('a sheet of four actors gets each triad\'s columns as the tool ' +
      'writes them with --actors UIGP and the same options', async () => {
    const actors = fs.readFileSync(
        new URL('../../tests/data/actors.csv', import.meta.url));
    await askSure({standardErrors: true, replicates: '300', level: '0.9',
      seed: '5'});
    await drop(actors, 'actors.csv');
    const csv = await download();
    assert.ok(tool(toolPath, actors, '--actors', 'UIGP', '--uncertainty',
        '--bootstrap', '300', '--level', '0.9', '--seed', '5').equals(csv));
    assert.match(csv.toString('utf8').split('\n')[0],
        /,iterations_UIP,T_se_UIP,I_se_UIP,G2_UIP,p_UIP,T_mm_UIP,T_lo_UIP,/);
  });

  test('the chart draws each line\'s BCa interval as a band around it',
      async () => {
        const rows = [['year', ...COUNTS]];
        for (let y = 2010; y <= 2020; ++y) {
          rows.push([String(y), String(3 * y - 6000), '20', '30', '40', '50',
            '60', '70', String(y - 1900)]);
        }
        const sheet = sheetText(rows);
        await askSure({standardErrors: false, replicates: '300',
          level: '0.95', seed: '7'});
        await paste(sheet);
        const expected = parseCsv(tool(toolPath, sheet, '--bootstrap', '300',
            '--seed', '7').toString('utf8'));
        const column = (name) => expected.slice(1)
            .map((r) => Number(r[expected[0].indexOf(name)]));
        const drawn = await page.evaluate(() =>
          document.getElementById('tables-plot').chartData());
        assert.deepEqual(drawn.xs, column('year'));
        drawn.series.forEach((s, f) => {
          const figure = ['T', 'I', 'R'][f];
          assert.ok(s.band, `${figure} has no band`);
          for (const [side, name] of [['low', 'lo'], ['high', 'hi']]) {
            const bounds = column(`${figure}_${name}`);
            s.band[side].forEach((v, i) => assert.ok(
                Math.abs(v - bounds[i]) <= 1e-9 * Math.abs(bounds[i]),
                `${figure}_${name} of row ${i + 1}: ${v}, not ${bounds[i]}`));
          }
          assert.ok(s.band.low.every((v, i) => v < s.band.high[i]));
        });
        await page.uncheck('#tables-bootstrap');
        await page.waitForFunction(() => {
          try {
            return !document.getElementById('tables-plot').chartData()
                .series[0].band;
          } catch {
            return false;  // the chart is being drawn again
          }
        });
      });
});

describe('the chart a researcher chooses', () => {
  // Five countries over thirty years, the sheet ordered by year as a
  // database would give it.
  const countries = ['Deutschland', 'France', 'Italia', 'Polska', 'Sverige'];
  const rows = [['Land', 'Jahr', ...COUNTS]];
  for (let year = 1991; year <= 2020; ++year) {
    countries.forEach((land, k) => {
      const n = year - 1980 + 7 * k;
      rows.push([land, String(year), String(n), String(20 + k), '30',
        String(40 + (year % 7)), '50', String(60 + k), '70', '80']);
    });
  }
  const sheet = sheetText(rows);

  test('five countries over thirty years: one line per country along the ' +
      'years, each point the tool\'s figure', async () => {
    await paste(sheet);
    assert.equal(await page.inputValue('#tables-x'), '1');
    assert.equal(await page.inputValue('#tables-group'), '0');
    const drawn = await page.evaluate(() =>
      document.getElementById('tables-plot').chartData());
    const years = Array.from({length: 30}, (_, i) => 1991 + i);
    assert.deepEqual(drawn.xs, years);
    const written = parseCsv(tool(toolPath, sheet).toString('utf8'));
    const column = (name) => written[0].indexOf(name);
    assert.deepEqual(drawn.series.map((s) => s.label), countries.flatMap(
        (land) => ['T_mbit', 'I_mbit', 'R_mbit'].map((f) => `${land} ${f}`)));
    for (const s of drawn.series) {
      const [land, figure] = s.label.split(' ');
      const expected = years.map((year) => written.find((r) =>
        r[0] === land && r[1] === String(year))[column(figure)]);
      // The text of a figure is its value to 15 significant digits.
      assert.deepEqual(s.values.map((v) => String(Number(v.toPrecision(15)))),
          expected, s.label);
    }
    // The tick labels are years, whole, none clipped.
    const ticks = await page.evaluate(() => [...document.querySelectorAll(
        '#tables-plot .u-axis')][0].textContent);
    assert.doesNotMatch(ticks, /,|\.5/);

    // R alone, one line per country.
    await page.uncheck('#tables-series-0');
    await page.uncheck('#tables-series-1');
    await page.waitForFunction(() => document.getElementById('tables-plot')
        .chartData()?.series.length === 5);
    // The SVG holds only the lines shown: Polska's is hidden from the
    // legend.
    await page.click('#tables-plot .u-legend .u-series:nth-child(5)');
    const svg = (await download('#tables-svg')).toString('utf8');
    const lines = [...svg.matchAll(/<polyline[^>]*><title>([^<]*)<\/title>/g)]
        .map((m) => m[1]);
    assert.deepEqual(lines, ['Deutschland R_mbit', 'France R_mbit',
      'Italia R_mbit', 'Sverige R_mbit']);
    assert.match(svg, /<text[^>]*>R_mbit against Jahr, one line per Land<\/text>/);
    assert.match(svg, />millibits</);
    const png = await download('#tables-png');
    assert.deepEqual([...png.subarray(0, 4)], [0x89, 0x50, 0x4E, 0x47]);
    // Three times the SVG's size, for print.
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)],
        [2880, 1680]);

    // Zoom by keyboard, and back.
    await page.focus('#tables-plot');
    await page.keyboard.press('+');
    assert.equal(await page.getAttribute('#tables-plot', 'data-zoomed'),
        'true');
    assert.ok(await page.isEnabled('#tables-reset'));
    await page.keyboard.press('Escape');
    assert.equal(await page.getAttribute('#tables-plot', 'data-zoomed'),
        'false');
  });

  test('sorted by a column, filtered by a text; the line numbers are the ' +
      'lines the sheet has', async () => {
    await paste(sheet);
    const column = async (n) => page.evaluate((k) =>
      [...document.querySelectorAll('#tables-table tbody tr:not(.spacer)')]
          .map((tr) => tr.cells[k].textContent), n);
    // Line 2 is the first row after the header.
    assert.deepEqual((await column(0)).slice(0, 3), ['2', '3', '4']);
    await page.fill('#tables-filter', 'Polska');
    await page.waitForFunction(() => document.getElementById('tables-shown')
        .textContent.startsWith('30 rows'));
    assert.ok((await column(1)).every((land) => land === 'Polska'));
    assert.deepEqual((await column(0)).slice(0, 2), ['5', '10']);
    // R, highest first.
    await page.click('#tables-table thead th:nth-child(14) button');
    await page.click('#tables-table thead th:nth-child(14) button');
    assert.equal(await page.getAttribute(
        '#tables-table thead th:nth-child(14)', 'aria-sort'), 'descending');
    const r = (await column(13)).map(Number);
    assert.deepEqual(r, [...r].sort((a, b) => b - a));
    // The country names each row for a screen reader.
    assert.equal(await page.evaluate(() => document.querySelector(
        '#tables-table tbody tr:not(.spacer) th[scope="row"]').textContent),
    'Polska');
  });
});

// What a researcher meets first, on a laptop's screen: an example one click
// from the empty view, the chart's key, and a table wider than its box.
// Each state is saved as a picture beside the page, in screenshots/ (in
// the build, build/web/screenshots/), for a person to look at.
describe('as a newcomer meets it', () => {
  const shots = path.join(path.dirname(path.resolve(pagePath)),
      'screenshots');
  const shoot = (name) => page.screenshot({path: path.join(shots,
      `${name}.png`)});
  const example = fs.readFileSync(new URL('../example.tsv', import.meta.url),
      'utf8');
  beforeEach(async () => {
    fs.mkdirSync(shots, {recursive: true});
    await page.setViewportSize({width: 1280, height: 1000});
  });
  async function tryExample() {
    const seen = await page.evaluate(() =>
      document.documentElement.dataset.tables);
    await page.click('#tables-example');
    await waitForSheet(seen);
  }
  // The chart's key as it reads: its visible text, what follows each
  // name, and the stroke before each line's name.
  const key = () => page.evaluate(() => {
    const legend = document.querySelector('#tables-plot .u-legend');
    return {text: [...legend.querySelectorAll('.u-series')]
        .filter((tr) => tr.getClientRects().length)
        .map((tr) => [tr.querySelector('.u-label').textContent,
          tr.querySelector('.u-value').textContent].filter(Boolean).join(' '))
        .join(' '),
      after: [...legend.querySelectorAll('th')].map((th) =>
        getComputedStyle(th, '::after').content),
      strokes: [...legend.querySelectorAll(
          '.u-series:not(:first-child) .u-marker')].map((m) => {
        const style = getComputedStyle(m);
        return `${style.borderTopStyle} ${m.offsetWidth}x${m.offsetHeight}`;
      })};
  });
  // The pointer on the chart at `fraction` of its width, halfway down.
  async function point(fraction) {
    const over = page.locator('#tables-plot .u-over');
    await over.scrollIntoViewIfNeeded();
    const box = await over.boundingBox();
    await page.mouse.move(box.x + 2 + fraction * (box.width - 4),
        box.y + box.height / 2);
  }

  test('the empty view offers an example, which one click computes as ' +
      'the tool computes it, and its key names each line', async () => {
    await shoot('tables-empty');
    assert.ok(await page.isVisible('#tables-example'));
    await tryExample();
    assert.equal(await page.textContent('#tables-status'),
        '8 rows computed. The table below gives every figure.');
    const [file] = await Promise.all([page.waitForEvent('download'),
      page.click('#tables-download')]);
    assert.ok(tool(toolPath, example).equals(
        fs.readFileSync(await file.path())),
    'the example\'s CSV differs from the tool\'s');
    assert.equal(file.suggestedFilename(), 'example-figures.csv');
    const cells = await shownCells();
    assert.deepEqual(cells.slice(1).map((row) => row.slice(0, 2)),
        example.trim().split('\n').slice(1).map((l) => l.split('\t')
            .slice(0, 2)));
    await page.mouse.move(0, 0);
    // A key: a stroke of each line's colour and dash, then its name, and
    // no colon after a name that has no value beside it.
    const shown = await key();
    assert.equal(shown.text, 'NL T_mbit NL I_mbit NL R_mbit');
    assert.ok(shown.after.every((c) => c === 'none' || c === 'normal'),
        shown.after.join());
    assert.deepEqual(shown.strokes, ['solid 28x3', 'dashed 28x3',
      'dotted 28x3']);
    await shoot('tables-example');
    // The pointer on the chart: the year, then each line's value there as
    // the table writes it.
    await point(3 / 7);
    const pointed = (await key()).text;
    const year = pointed.match(/^year (\d{4}) /)?.[1];
    assert.ok(year, pointed);
    const row = cells.find((r) => r[0] === year);
    const at = (name) => row[cells[0].indexOf(name)];
    assert.equal(pointed, `year ${year} NL T_mbit ${at('T_mbit')} ` +
        `NL I_mbit ${at('I_mbit')} NL R_mbit ${at('R_mbit')}`);
    await shoot('tables-example-pointer');
  });

  test('R beside a point is the two-decimal text the table shows, where ' +
      'T + I is not exact in binary', async () => {
    const rows = [['year', ...COUNTS],
      ['2001', '91', '184', '88', '103', '72', '52', '125', '60'],
      ['2002', '10', '20', '30', '40', '50', '60', '70', '80'],
      ['2003', '48', '21', '7', '12', '331', '64', '85', '11']];
    const sheet = sheetText(rows);
    const written = parseCsv(tool(toolPath, sheet).toString('utf8'));
    const figure = (name) => written[1][written[0].indexOf(name)];
    // The trap: T and I at two decimals, summed in binary, are not R's
    // two-decimal value.
    const sum = Number(Number(figure('T_mbit')).toFixed(2)) +
        Number(Number(figure('I_mbit')).toFixed(2));
    assert.notEqual(String(sum), '-0.01');
    assert.equal(Number(figure('R_mbit')).toFixed(2), '-0.01');
    await paste(sheet);
    const cells = await shownCells();
    assert.equal(cells[1][cells[0].indexOf('R_mbit')], '-0.01');
    await point(0);
    assert.equal(await page.textContent('#tables-plot .u-legend ' +
        '.u-series:nth-child(4) .u-value'), '-0.01');
    assert.match(await page.textContent('#tables-plot .tables-tip'),
        /^2001\nT_mbit: -?\d+\.\d\d\nI_mbit: -?\d+\.\d\d\nR_mbit: -0\.01$/);
  });

  test('a table wider than the view says so above it, a shadow marks each ' +
      'side with columns out of view, and scrolled, its last column shows ' +
      'whole; on a wide screen the example fits', async () => {
    await page.check('#tables-uncertainty');
    await page.check('#tables-bootstrap');
    await page.fill('#tables-b', '200');
    await tryExample();
    await page.locator('#tables-frame').scrollIntoViewIfNeeded();
    const state = () => page.evaluate(() => new Promise((resolve) => {
      // Read in the frame after a scroll.
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const scroller = document.getElementById('tables-scroll');
        const box = scroller.getBoundingClientRect();
        const shown = (id) => !document.getElementById(id).hidden;
        const hint = document.getElementById('tables-more')
            .getBoundingClientRect();
        resolve({hint: shown('tables-more') && hint.top >= 0 &&
          hint.bottom <= innerHeight,
        left: shown('tables-edge-left'), right: shown('tables-edge-right'),
        described: scroller.getAttribute('aria-describedby'),
        lastCut: document.querySelector('#tables-table thead th:last-child')
            .getBoundingClientRect().right >
          box.left + scroller.clientLeft + scroller.clientWidth + 0.5,
        // The box's foot, with its scroll bar, on the screen.
        footShown: box.bottom <= innerHeight});
      }));
    }));
    assert.deepEqual(await state(), {hint: true, left: false, right: true,
      described: 'tables-more', lastCut: true, footShown: true});
    await shoot('tables-computed');
    await page.evaluate(() => {
      const scroller = document.getElementById('tables-scroll');
      scroller.scrollLeft = scroller.scrollWidth;
    });
    assert.deepEqual(await state(), {hint: true, left: true, right: false,
      described: 'tables-more', lastCut: false, footShown: true});
    await shoot('tables-wide-scrolled');
    // Without those columns, on a screen 1920 pixels wide, the table fits,
    // and nothing says otherwise.
    for (const box of ['#tables-bootstrap', '#tables-uncertainty']) {
      const seen = await page.evaluate(() =>
        document.documentElement.dataset.tables);
      await page.uncheck(box);
      await waitForSheet(seen);
    }
    await page.setViewportSize({width: 1920, height: 1000});
    const fitted = await state();
    assert.deepEqual([fitted.hint, fitted.left, fitted.right,
      fitted.described, fitted.lastCut], [false, false, false, null, false]);
  });
});

describe('keyboard', () => {
  test('from the window to the view and back, a file opened, the decimal ' +
      'comma, the CSV saved and the table scrolled by keyboard alone',
  async () => {
    await page.goto(url);
    await page.waitForSelector('html[data-ready]');
    assert.ok(await page.isHidden('#tables'));
    assert.equal(await page.evaluate(() => document.activeElement.id),
        'Text1');
    await page.keyboard.press('F6');
    assert.equal(await page.evaluate(() => document.activeElement.id),
        'tables-link');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement.id ===
        'tables-title');
    assert.ok(await page.isHidden('#Form1'));

    const tabTo = async (id) => {
      for (let i = 0; i < 20; ++i) {
        await page.keyboard.press('Tab');
        if (await page.evaluate(() => document.activeElement.id) === id) {
          return;
        }
      }
      assert.fail(`Tab never reached ${id}`);
    };
    // Playwright catches the file chooser only once it has told the browser
    // to hand it over, which takes a moment: it is asked for before the key
    // that opens the chooser is on its way.
    const choosing = page.waitForEvent('filechooser');
    await page.evaluate(() => new Promise(requestAnimationFrame));
    await tabTo('tables-open');
    const rows = realisticRows(300, 3).map((r) => r.map((t) =>
      t.replace(/^(\d)(\d)$/, '$1,$2')));
    const sheet = sheetText(rows, ';');
    await page.keyboard.press('Enter');
    const chooser = await choosing;
    let seen = await page.evaluate(() => document.documentElement.dataset.tables);
    await chooser.setFiles({name: 'sheet.csv', mimeType: 'text/csv',
      buffer: Buffer.from(sheet)});
    await waitForSheet(seen);
    // Recognised as written with decimal commas: read so, the box ticked.
    assert.ok(await page.isChecked('#tables-comma'));
    assert.match(await page.textContent('#tables-status'),
        /sheet\.csv writes its counts with a comma as the decimal point/);
    // Unticked, the commas are refused, and the status says how to read
    // them.
    await tabTo('tables-comma');
    seen = await page.evaluate(() => document.documentElement.dataset.tables);
    await page.keyboard.press('Space');
    await waitForSheet(seen);
    assert.ok(!await page.isChecked('#tables-comma'));
    assert.match(await page.textContent('#tables-status'),
        /refused for a comma in a count: if the comma is the decimal point, tick Decimal comma\./);
    seen = await page.evaluate(() => document.documentElement.dataset.tables);
    await page.keyboard.press('Space');
    await waitForSheet(seen);
    await tabTo('tables-download');
    const [file] = await Promise.all([page.waitForEvent('download'),
      page.keyboard.press('Enter')]);
    assert.ok(tool(toolPath, sheet, '--decimal-comma')
        .equals(fs.readFileSync(await file.path())));
    assert.equal(file.suggestedFilename(), 'sheet-figures.csv');

    await tabTo('tables-scroll');
    await page.keyboard.press('PageDown');
    await page.keyboard.press('End');
    await page.waitForFunction(() => document.querySelector(
        '#tables-table tbody tr[aria-rowindex="301"]'));

    await page.keyboard.press('Shift+Tab');
    for (let i = 0; i < 30 && await page.evaluate(() =>
      document.activeElement.id) !== 'window-link'; ++i) {
      await page.keyboard.press('Shift+Tab');
    }
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement.id === 'Text1');
    assert.ok(await page.isVisible('#Form1'));
    assert.ok(await page.isHidden('#tables'));
  });
});

describe('accessibility', () => {
  test('axe-core finds no fault in the view: empty, and with a sheet, its ' +
      'chart and refused rows', async () => {
    const faults = async (when) =>
      assert.deepEqual(await axeFaults(page), [], when);
    await faults('empty');
    await paste(sheetText(mixedRows(40), '\t', '\n'));
    await faults('with a sheet');
    // The same in the dark theme, which follows the system's.
    await page.emulateMedia({colorScheme: 'dark'});
    assert.ok(await page.evaluate(() =>
      matchMedia('(prefers-color-scheme: dark)').matches));
    await faults('with a sheet, dark');
    await page.goto(url);
    await page.waitForSelector('html[data-ready]');
    await faults('the window, dark');
  });
});
