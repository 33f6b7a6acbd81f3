// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Takes docs/page.png: the page after the example run of the README, the
// window's client area alone, as docs/window.png shows the desktop's.
//
//   node web/tests/screenshot.mjs build/web/quindle.html docs/page.png

import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch} from './browser.mjs';

const [pagePath, out] = process.argv.slice(2);
const browser = await launch();
const page = await browser.context.newPage();
await page.goto(pathToFileURL(path.resolve(pagePath)).href);
await page.waitForSelector('html[data-ready]');
// UI, UG, IG, UIG, U, I, G, other.
const counts = ['10', '20', '30', '40', '50', '60', '70', '80'];
for (let i = 0; i < counts.length; ++i) {
  await page.fill(`#Text${i + 1}`, counts[i]);
}
await page.click('#Command1');
// The picture takes its size when its bitmap has loaded.
await page.waitForFunction(() => {
  const picture = document.querySelector('#Form1 img');
  return picture.complete && picture.style.width !== '';
});
await page.locator('#Form1').screenshot({path: out});
await browser.close();
