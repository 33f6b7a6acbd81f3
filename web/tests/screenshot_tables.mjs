// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Takes docs/page-tables.png: the Many tables view after a sheet of ten
// years of one country is pasted, its table and its chart.
//
//   node web/tests/screenshot_tables.mjs build/web/quindle.html docs/page-tables.png

import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch} from './browser.mjs';

const [pagePath, out] = process.argv.slice(2);
// year, UI, UG, IG, UIG, U, I, G, other: a country whose collaborations
// between the three grow over the decade.
const sheet = 'year\tUI\tUG\tIG\tUIG\tU\tI\tG\tother\n' + [
  [2010, 48, 21, 7, 12, 331, 64, 85, 11],
  [2011, 52, 23, 8, 14, 340, 66, 86, 10],
  [2012, 55, 24, 9, 15, 352, 70, 88, 9],
  [2013, 61, 30, 8, 17, 360, 75, 93, 14],
  [2014, 70, 33, 12, 21, 371, 79, 97, 12],
  [2015, 76, 37, 13, 26, 380, 80, 95, 13],
  [2016, 83, 40, 15, 31, 386, 78, 99, 12],
  [2017, 91, 44, 16, 38, 392, 81, 101, 15],
  [2018, 97, 49, 18, 44, 401, 84, 98, 14],
  [2019, 104, 52, 21, 51, 410, 83, 102, 16],
].map((row) => row.join('\t') + '\n').join('');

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
await page.evaluate(() => { document.getElementById('tables-scroll').style.height = 'auto'; });
await page.locator('#tables').screenshot({path: out});
await browser.close();
