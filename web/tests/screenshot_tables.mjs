// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Takes docs/page-tables.png: the Many tables view after a sheet of five
// countries over fifteen years is pasted, its chart of T with one line per
// country, and its table.
//
//   node web/tests/screenshot_tables.mjs build/web/quindle.html docs/page-tables.png

import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch} from './browser.mjs';

const [pagePath, out] = process.argv.slice(2);
// country, year, UI, UG, IG, UIG, U, I, G, other: countries whose
// collaborations between the three grow over the years, each at its pace.
const countries = [['Deutschland', 48, 3], ['France', 40, 2],
  ['Italia', 30, 1], ['Polska', 12, 2], ['Sverige', 22, 4]];
const rows = [];
for (let year = 2005; year <= 2019; ++year) {
  for (const [land, start, pace] of countries) {
    const t = year - 2005;
    rows.push([land, year, start + pace * t, 21 + t, 7 + (t >> 1),
      12 + pace * t, 331 + 3 * t, 64 + (t % 4), 85 + t, 11]);
  }
}
const sheet = 'country\tyear\tUI\tUG\tIG\tUIG\tU\tI\tG\tother\n' +
  rows.map((row) => row.join('\t') + '\n').join('');

const browser = await launch();
const page = await browser.context.newPage();
await page.setViewportSize({width: 1000, height: 1000});
await page.goto(`${pathToFileURL(path.resolve(pagePath)).href}#tables`);
await page.waitForSelector('html[data-ready]');
await page.evaluate((text) => {
  const data = new DataTransfer();
  data.setData('text/plain', text);
  document.getElementById('tables').dispatchEvent(new ClipboardEvent('paste',
      {clipboardData: data, bubbles: true}));
}, sheet);
await page.waitForSelector('html[data-tables]');
// T alone, one line per country.
for (const id of ['#tables-series-1', '#tables-series-2']) {
  const drawn = page.evaluate(() => new Promise((resolve) => {
    document.getElementById('tables').addEventListener('quindle-chart',
        resolve, {once: true});
  }));
  await page.uncheck(id);
  await drawn;
}
await page.evaluate(() => {
  document.getElementById('tables-scroll').style.height = '200px';
});
await page.locator('#tables').screenshot({path: out});
await browser.close();
