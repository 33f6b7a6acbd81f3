// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Builds the page, one self-contained HTML file, from the WebAssembly build
// of the calculation and the window description it carries: every control
// from the description, placed in CSS pixels at 96 dpi (15 twips a pixel,
// rounded as the desktop window rounds), the caption face subset and
// embedded, the picture and the icon inlined.
//
//   node make_page.mjs MODULE.js TABLES_MODULE.js SOURCE_DIR PYTHON WORK_DIR \
//     OUT.html NODE_MODULES
//
// NODE_MODULES holds the page's npm packages (web/package.json): the Many
// tables view's chart library. The view's modules (web/tables/) become one
// script by web/link_modules.mjs, which needs Debian's acorn on NODE_PATH.

import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';

import {linkModules} from './link_modules.mjs';

const [modulePath, tablesModulePath, sourceDir, python, workDir, outPath,
  nodeModules] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const createQuindle = require(path.resolve(modulePath));
const quindle = await createQuindle();
const form = quindle.describeWindow();

// A control's element id is its name, with its index where several controls
// share the name.
const sharing = (name) => form.controls.filter((c) => c.name === name).length;
const id = (c) => sharing(c.name) > 1 ? `${c.name}-${c.index}` : c.name;

const TWIPS_PER_PIXEL = 15;
const px = (twips) => Math.round(twips / TWIPS_PER_PIXEL);
const FAMILY = 'Quindle Captions';
const ENDED = 'Quindle has ended. Reload the page to start it again.';
const OK = 'OK';
const DESCRIPTION = 'From eight counts of university, industry and ' +
  'government relations, Quindle gives T(uig), the mutual information ' +
  'among the three in millibits, I and R. It runs in this page, offline.';

const escapeHtml = (text) => text.replace(/[&<>"']/g, (c) => ({
  '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', '\'': '&#39;',
})[c]);
const dataUrl = (type, bytes) =>
  `data:${type};base64,${Buffer.from(bytes).toString('base64')}`;

// A 24-bit BMP (bottom-up, rows padded to four bytes) as a PNG, pixel for
// pixel.
function bmpToPng(bmp) {
  const offset = bmp.readUInt32LE(10);
  const width = bmp.readInt32LE(18);
  const height = bmp.readInt32LE(22);
  if (bmp.readUInt16LE(28) !== 24) throw new Error('expected a 24-bit bitmap');
  const stride = Math.ceil(width * 3 / 4) * 4;
  const raw = Buffer.alloc((width * 3 + 1) * Math.abs(height));
  for (let y = 0; y < Math.abs(height); ++y) {
    const from = offset + stride * (height > 0 ? height - 1 - y : y);
    const to = y * (width * 3 + 1) + 1;
    for (let x = 0; x < width; ++x) {
      raw[to + 3 * x] = bmp[from + 3 * x + 2];
      raw[to + 3 * x + 1] = bmp[from + 3 * x + 1];
      raw[to + 3 * x + 2] = bmp[from + 3 * x];
    }
  }
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(Math.abs(height), 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, {level: 9})),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The caption face holds every character the page can show in it: all of
// printable ASCII (what is typed, every number and every message), the
// ellipsis that ends a text cut short by its field, and any other character
// of the captions.
const ascii = Array.from({length: 95}, (_, i) => String.fromCharCode(32 + i));
const ELLIPSIS = '\u2026';
const regularText = new Set([...ascii, ELLIPSIS]);
const boldText = new Set([' ', ELLIPSIS]);
for (const c of form.controls) {
  for (const ch of c.caption + c.initialText) {
    (c.font.bold ? boldText : regularText).add(ch);
  }
}
for (const ch of form.caption + ENDED + OK) regularText.add(ch);
fs.mkdirSync(workDir, {recursive: true});
fs.writeFileSync(path.join(workDir, 'regular.txt'), [...regularText].join(''));
fs.writeFileSync(path.join(workDir, 'bold.txt'), [...boldText].join(''));
execFileSync(python, [
  path.join(sourceDir, 'web', 'make_font.py'),
  '--text-file', path.join(workDir, 'regular.txt'),
  '--bold-text-file', path.join(workDir, 'bold.txt'),
  '--stretch', String(form.substituteStretch),
  '--out-dir', workDir,
], {stdio: 'inherit'});
const read = (...parts) => fs.readFileSync(path.join(...parts));
const notice = read(workDir, 'font-notice.txt').toString('utf8');

const font = (f) => `font-size: ${f.points}pt; font-weight: ${f.bold ? 700 : 400};`;
// Where two controls overlap, the later one in the description lies on top,
// as in the window, whatever their order in the document.
const layer = (c) => `z-index: ${form.controls.indexOf(c)};`;
const box = (c) => `left: ${px(c.left)}px; top: ${px(c.top)}px; ` +
  `width: ${px(c.width)}px; height: ${px(c.height)}px; ${layer(c)}` +
  (c.ownFont ? ' ' + font(c.font) : '');
const picture = bmpToPng(read(sourceDir, 'form', 'images', 'picture.bmp'));

function control(c) {
  const address = `id="${id(c)}" data-name="${c.name}"` +
    (c.index === undefined ? '' : ` data-index="${c.index}"`);
  switch (c.kind) {
    case 'textbox':
      return `<input type="text" ${address} style="${box(c)}" ` +
        `value="${escapeHtml(c.initialText)}" ` +
        `aria-label="${escapeHtml(c.accessibleName)}" ` +
        (c.accessibleDescription ? 'aria-description=' +
          `"${escapeHtml(c.accessibleDescription)}" ` : '') +
        // The figures are the program's to write: read-only, yet
        // selectable and copyable, as on the desktop.
        (c.count ? '' : 'readonly ') +
        'spellcheck="false" ' +
        'autocomplete="off">';
    case 'label':
      return `<div class="label" ${address} style="${box(c)}" ` +
        `aria-hidden="true">${escapeHtml(c.caption)}</div>`;
    case 'button':
      return `<button type="button" ${address} style="${box(c)}">` +
        `${escapeHtml(c.caption)}</button>`;
    case 'picture':
      return `<img ${address} style="left: ${px(c.left)}px; ` +
        `top: ${px(c.top)}px; ${layer(c)}" alt="${escapeHtml(c.accessibleName)}" ` +
        `src="${dataUrl('image/png', picture)}" draggable="false">`;
  }
  throw new Error(`unknown kind ${c.kind}`);
}

const focusable = form.controls.filter((c) => c.focusOrder > 0)
  .sort((a, b) => a.focusOrder - b.focusOrder);
// The document holds the controls in the window's focus order, so that the
// browser's own order of Tab and of a screen reader's reading is the
// window's with no tabindex; the picture and the captions, which take no
// focus, come first in their own order.
const documentOrder = [
  ...form.controls.filter((c) => !(c.focusOrder > 0)), ...focusable];
const layout = {
  window: form.name,
  focusOrder: focusable.map(id),
  countFields: form.controls.filter((c) => c.count).map(id),
  resultFields: form.controls.filter((c) => c.kind === 'textbox' && !c.count)
    .sort((a, b) => a.top - b.top).map(id),
  run: 'Command1',
  quit: 'Command2',
};
const scriptText = (text) => text.replace(/<\/script/gi, '<\\/script');
const script = (file) => scriptText(read(file).toString('utf8'));

// The Many tables view: its markup (web/tables.html without its licence
// comment), its script (its modules as one) and the worker's, which a worker
// is made from with the module; the sheet its Try an example button reads
// (web/example.tsv); and the chart library with its licence. The
// view's scripts are kept as text, which web/views.js runs when the view
// first opens.
const tablesHtml = read(sourceDir, 'web', 'tables.html').toString('utf8')
  .replace(/^<!--[^]*?-->\n/, '');
const tablesDir = path.join(sourceDir, 'web', 'tables');
const tablesCode = linkModules(path.join(tablesDir, 'main.js'));
const uplotDir = path.join(nodeModules, 'uplot');
const uplotVersion = JSON.parse(read(uplotDir, 'package.json')).version;
const uplotLicence = read(uplotDir, 'LICENSE').toString('utf8');

// The first 1,024 bytes name the character set, so the licence's comment
// follows it.
const page = `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<!--
SPDX-FileCopyrightText: The Quindle developers
SPDX-License-Identifier: MIT

Quindle: this one file is the whole program, its calculation compiled to
WebAssembly from the same code as the desktop window's.

The caption face embedded below, "${FAMILY}", is a subset of Liberation
Sans, narrowed to ${form.substituteStretch}%, under the following licence:

${escapeHtml(notice).replace(/--/g, '- -')}

The chart of the Many tables view is drawn by uPlot ${uplotVersion}, inlined
below, under the MIT licence:

${escapeHtml(uplotLicence).replace(/--/g, '- -')}
-->
<meta name="viewport" content="width=device-width">
<meta name="description" content="${escapeHtml(DESCRIPTION)}">
<title>${escapeHtml(form.caption)}</title>
<link rel="icon" href="${dataUrl('image/x-icon', read(sourceDir, 'form', 'images', 'quindle.ico'))}">
<style>
@font-face {
  font-family: "${FAMILY}";
  font-weight: 400;
  src: url(${dataUrl('font/woff2', read(workDir, 'caption-regular.woff2'))}) format("woff2");
}
@font-face {
  font-family: "${FAMILY}";
  font-weight: 700;
  src: url(${dataUrl('font/woff2', read(workDir, 'caption-bold.woff2'))}) format("woff2");
}
${read(sourceDir, 'web', 'page.css').toString('utf8')}
${read(uplotDir, 'dist', 'uPlot.min.css').toString('utf8')}
${read(sourceDir, 'web', 'tables.css').toString('utf8')}
#${form.name} {
  width: ${px(form.clientWidth)}px;
  height: ${px(form.clientHeight)}px;
  font-family: "${FAMILY}", sans-serif;
  ${font(form.font)}
}
body, dialog { font-family: "${FAMILY}", sans-serif; ${font(form.font)} }
</style>
</head>
<body>
<header><h1 class="unseen">${escapeHtml(form.caption.trim())}</h1></header>
<main class="window" id="${form.name}" aria-label="${escapeHtml(form.caption)}">
${documentOrder.map(control).join('\n')}
</main>
<div id="announce" class="unseen" role="status" aria-live="polite"></div>
<dialog id="message" aria-labelledby="message-title" aria-describedby="message-text">
<h2 id="message-title">${escapeHtml(form.caption)}</h2>
<p id="message-text"></p>
<form method="dialog"><button id="message-ok">${OK}</button></form>
</dialog>
<p id="ended" hidden>${ENDED}</p>
${tablesHtml}<script type="application/json" id="layout">${JSON.stringify(layout)}</script>
<script id="quindle-module">${script(modulePath)}</script>
<script>${script(path.join(sourceDir, 'web', 'page.js'))}</script>
<script type="text/plain" id="tables-chart-code">${script(path.join(uplotDir, 'dist', 'uPlot.iife.min.js'))}</script>
<script type="text/plain" id="tables-module">${script(tablesModulePath)}</script>
<script type="text/plain" id="tables-worker">${script(path.join(sourceDir, 'web', 'tables_worker.js'))}</script>
<script type="text/tab-separated-values" id="tables-example-sheet">${script(path.join(sourceDir, 'web', 'example.tsv'))}</script>
<script type="text/plain" id="tables-code">${scriptText(tablesCode.script)}</script>
<script>${script(path.join(sourceDir, 'web', 'views.js'))}</script>
</body>
</html>
`;
fs.mkdirSync(path.dirname(outPath), {recursive: true});
fs.writeFileSync(outPath, page);
console.log(`${outPath} (${page.length} bytes)`);
