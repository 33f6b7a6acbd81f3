// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The page in a real browser, opened from disk: its layout against the window
// description, its captions and fonts, focus, keys, runs, messages and Quit.
// What a run must show comes from the module the page runs, whose figures
// cross_check.mjs compares with the native build's.
//
// The same tests in Chromium (the default) or Firefox.
//
//   node page_test.mjs PAGE.html MODULE.js [chromium|firefox]

import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {after, before, beforeEach, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {axeFaults, launch} from './browser.mjs';

const [pagePath, modulePath, browserName = 'chromium'] = process.argv.slice(2);
const url = pathToFileURL(path.resolve(pagePath)).href;
const require = createRequire(import.meta.url);
const quindle = await require(path.resolve(modulePath))();
const form = quindle.describeWindow();
const countFields = form.controls.filter((c) => c.count).map((c) => c.name);
const sharing = (name) => form.controls.filter((c) => c.name === name).length;
const selector = (c) => `[data-name="${c.name}"]` +
    (sharing(c.name) > 1 ? `[data-index="${c.index}"]` : '');

// What a run shows after each table, one record a table: the texts written,
// by field, the message and the field it names.
function expectedRuns(tables) {
  return tables.map((table) => {
    const r = quindle.run(
        Object.fromEntries(countFields.map((f, i) => [f, table[i]])));
    const record = {message: r.message, field: r.refusedField};
    for (const {field, text} of r.shown) record[field] = text;
    return record;
  });
}

let browser;
let page;
const requests = [];
before(async () => { browser = await launch(browserName); });
after(async () => { await browser.close(); });
beforeEach(async () => {
  page = await browser.newPage();
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => { throw e; });
  await page.goto(url);
  await page.waitForSelector('html[data-ready]');
});

const results = () => page.evaluate(() =>
  ['Text9', 'Text10', 'Text11', 'Text12']
      .map((id) => document.getElementById(id).value));
async function typeCounts(texts) {
  for (let i = 0; i < countFields.length; ++i) {
    await page.fill(`#${countFields[i]}`, texts[i]);
  }
}
const focused = () => page.evaluate(() => document.activeElement.id);

// What a field shows, read from the screen: the field as drawn, matched
// with the same field drawing, in turn, its whole text and each shorter
// start of it with an ellipsis, cut here rather than by the browser. A text
// cut short starts at the field's left edge, where the browser starts any
// text too long for its field. Null when nothing matches.
async function shownText(id) {
  const clip = await page.evaluate((i) => {
    const r = document.getElementById(i).getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  }, id);
  const drawn = await page.screenshot({clip});
  const whole = await page.inputValue(`#${id}`);
  const draw = (text, style) => page.evaluate(([i, t, s]) => {
    const e = document.getElementById(i);
    e.value = t;
    Object.assign(e.style, s);
  }, [id, text, style]);
  try {
    for (let n = whole.length; n > 0; --n) {
      const cut = n < whole.length;
      const text = cut ? whole.slice(0, n) + '\u2026' : whole;
      await draw(text, {textOverflow: 'clip', textAlign: cut ? 'left' : ''});
      if (Buffer.from(await page.screenshot({clip})).equals(drawn)) return text;
    }
    return null;
  } finally {
    await draw(whole, {textOverflow: '', textAlign: ''});
  }
}

// The four ways to close the message.
const closings = {
  'Enter': () => page.keyboard.press('Enter'),
  'Space': () => page.keyboard.press('Space'),
  'a click on OK': () => page.click('#message-ok'),
  'Esc': () => page.keyboard.press('Escape'),
};
// Closes the message and returns, in order, every element that took the focus
// on the way. The focus is read only after the message's close event, whose
// listener is the page's last word on the focus.
async function closeMessage(close) {
  await page.evaluate(() => {
    const watch = {focused: [], closed: false};
    window.messageWatch = watch;
    document.addEventListener('focusin', (e) => {
      if (window.messageWatch === watch) watch.focused.push(e.target.id);
    });
    document.getElementById('message').addEventListener('close', () => {
      watch.closed = true;
    }, {once: true});
  });
  await close();
  await page.waitForFunction(() => window.messageWatch.closed);
  return page.evaluate(() => window.messageWatch.focused);
}

describe('layout', () => {
  test('every control at its twips, 15 to a pixel, rounded as the desktop', async () => {
    // The picture takes its size when its bitmap has loaded, which may come
    // after the page says it is ready.
    await page.waitForFunction(() => {
      const picture = document.querySelector('#Form1 img');
      return picture.complete && picture.style.width !== '';
    });
    const boxes = await page.evaluate(() => {
      const origin = document.getElementById('Form1').getBoundingClientRect();
      return Object.fromEntries([...document.querySelectorAll('#Form1 > *')]
          .map((e) => {
            const r = e.getBoundingClientRect();
            return [e.id, [r.left - origin.left, r.top - origin.top,
              r.width, r.height]];
          }));
    });
    assert.equal(Object.keys(boxes).length, form.controls.length);
    for (const c of form.controls) {
      const id = sharing(c.name) > 1 ? `${c.name}-${c.index}` : c.name;
      const [left, top, width, height] = boxes[id];
      assert.equal(left, Math.round(c.left / 15), id);
      assert.equal(top, Math.round(c.top / 15), id);
      if (c.kind === 'picture') {
        // Drawn unscaled: one bitmap pixel to one screen pixel.
        assert.deepEqual([width, height], [112, 155]);
        continue;
      }
      assert.equal(width, Math.round(c.width / 15), id);
      assert.equal(height, Math.round(c.height / 15), id);
    }
    // The desktop window's figures at 96 dpi, independent of the description.
    assert.deepEqual(boxes.Text1, [360, 40, 33, 19]);
    assert.deepEqual(boxes.Command2, [568, 376, 113, 49]);
    assert.deepEqual(await page.evaluate(() => {
      const r = document.getElementById('Form1').getBoundingClientRect();
      return [r.width, r.height];
    }), [750, 514]);
    assert.equal(await page.title(), form.caption.trim());
  });

  test('every caption in its face and size, inside its box', async () => {
    const captions = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.querySelectorAll('#Form1 .label, #Form1 button')]
          .map((e) => {
            const range = document.createRange();
            range.selectNodeContents(e);
            const box = e.getBoundingClientRect();
            const text = range.getBoundingClientRect();
            const lines = new Set([...range.getClientRects()]
                .map((r) => Math.round(r.top))).size;
            const style = getComputedStyle(e);
            return {id: e.id, text: e.textContent, lines,
              inside: text.left >= box.left && text.top >= box.top &&
                  text.right <= box.right && text.bottom <= box.bottom,
              size: style.fontSize, weight: style.fontWeight,
              loaded: document.fonts.check(
                  `${style.fontWeight} ${style.fontSize} "Quindle Captions"`,
                  e.textContent)};
          });
    });
    for (const c of form.controls.filter((c) => c.caption !== '')) {
      const id = sharing(c.name) > 1 ? `${c.name}-${c.index}` : c.name;
      const shown = captions.find((x) => x.id === id);
      assert.equal(shown.text, c.caption, id);
      assert.ok(shown.inside, `${id}: "${c.caption}" leaves its box`);
      assert.ok(shown.loaded, `${id}: the caption face is not in use`);
      assert.ok(Math.abs(parseFloat(shown.size) - c.font.points * 96 / 72) <
          1e-3, `${id}: ${shown.size}`);
      assert.equal(shown.weight, c.font.bold ? '700' : '400', id);
    }
    // The count labels take two lines, but "other".
    for (const c of form.controls.filter((c) => c.kind === 'label' &&
        c.left === 2520)) {
      const id = sharing(c.name) > 1 ? `${c.name}-${c.index}` : c.name;
      assert.equal(captions.find((x) => x.id === id).lines,
          c.caption === 'other' ? 1 : 2, id);
    }
  });

  test('opens ready for the first count, named for screen readers', async () => {
    assert.equal(await focused(), 'Text1');
    for (const c of form.controls.filter((c) => c.kind === 'textbox')) {
      assert.equal(await page.inputValue(`#${c.name}`), c.initialText, c.name);
      await assert.doesNotReject(page.getByRole('textbox',
          {name: c.accessibleName, exact: true}).nth(0).waitFor({timeout: 1000}));
    }
    for (const count of countFields) {
      const name = form.controls.find((c) => c.name === count).accessibleName;
      assert.equal(await page.getByRole('textbox', {name, exact: true}).count(),
          1, count);
    }
    assert.equal(await page.getByRole('button', {name: 'Run', exact: true})
        .count(), 1);
    assert.equal(await page.getByRole('button', {name: 'Quit', exact: true})
        .count(), 1);
    const picture = form.controls.find((c) => c.kind === 'picture');
    assert.equal(await page.getByRole('img', {name: picture.accessibleName})
        .count(), 1);
    assert.ok(requests.every((r) => r.startsWith('file:') ||
        r.startsWith('data:')), 'the page fetched something');
  });
});

describe('the page as a whole', () => {
  test('the document holds the controls in the focus order, with no ' +
      'tabindex in the window and none positive, each drawn at its layer of ' +
      'the window', async () => {
    const order = form.controls.filter((c) => c.focusOrder > 0)
        .sort((a, b) => a.focusOrder - b.focusOrder).map((c) => c.name);
    const shown = await page.evaluate(() => ({
      tabindex: [...document.querySelectorAll('[tabindex]')]
          .filter((e) => e.closest('#Form1') || e.tabIndex > 0)
          .map((e) => e.id),
      focusable: [...document.querySelectorAll('#Form1 input, #Form1 button')]
          .map((e) => e.id),
      layers: [...document.querySelectorAll('#Form1 > *')]
          .map((e) => [e.id, Number(getComputedStyle(e).zIndex)]),
    }));
    assert.deepEqual(shown.tabindex, []);
    assert.deepEqual(shown.focusable, order);
    // Where two controls overlap the later one in the description lies on
    // top, whatever the document's order.
    const layer = Object.fromEntries(shown.layers);
    const ids = form.controls.map((c) =>
      sharing(c.name) > 1 ? `${c.name}-${c.index}` : c.name);
    assert.deepEqual(ids.map((id) => layer[id]), ids.map((_, i) => i));
    const overlaps = [];
    for (let a = 0; a < form.controls.length; ++a) {
      for (let b = a + 1; b < form.controls.length; ++b) {
        const [p, q] = [form.controls[a], form.controls[b]];
        const left = Math.max(Math.round(p.left / 15), Math.round(q.left / 15));
        const top = Math.max(Math.round(p.top / 15), Math.round(q.top / 15));
        const right = Math.min(Math.round((p.left + p.width) / 15),
            Math.round((q.left + q.width) / 15));
        const bottom = Math.min(Math.round((p.top + p.height) / 15),
            Math.round((q.top + q.height) / 15));
        if (p.kind !== 'picture' && q.kind !== 'picture' && left < right &&
            top < bottom) {
          overlaps.push([ids[b], (left + right) / 2, (top + bottom) / 2]);
        }
      }
    }
    // Run and Quit share a row of pixels.
    assert.ok(overlaps.some(([id]) => id === 'Command2'));
    for (const [id, x, y] of overlaps) {
      assert.equal(await page.evaluate(([x, y]) => {
        const origin = document.getElementById('Form1').getBoundingClientRect();
        return document.elementFromPoint(origin.left + x, origin.top + y).id;
      }, [x, y]), id);
    }
  });

  test('in a browser window half as wide as the window (200% zoom), the ' +
      'window is drawn smaller, whole, Run and Quit in view', async () => {
    await page.setViewportSize({width: 375, height: 300});
    await page.waitForFunction(() =>
      document.getElementById('Form1').style.zoom !== '');
    const seen = await page.evaluate(() => {
      const room = document.documentElement.clientWidth;
      const inside = (id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return r.left >= 0 && r.right <= room && r.width > 0;
      };
      return {sideways: document.documentElement.scrollWidth > room,
        run: inside('Command1'), quit: inside('Command2')};
    });
    assert.deepEqual(seen, {sideways: false, run: true, quit: true});
  });

  test('names itself: the character set first, a description, an h1',
      async () => {
        const bytes = fs.readFileSync(pagePath);
        // Browsers read the character set from the first 1,024 bytes.
        assert.match(bytes.subarray(0, 1024).toString('latin1'),
            /^<!DOCTYPE html>\s*<html lang="en">\s*<head>\s*<meta charset="utf-8">/);
        // One h1 for the view shown; the Many tables view has its own.
        const named = await page.evaluate(() => ({
          h1: [...document.querySelectorAll('h1')]
              .filter((e) => !e.closest('[hidden]'))
              .map((e) => e.textContent),
          description: document.querySelector('meta[name="description"]')
              ?.content,
        }));
        assert.deepEqual(named.h1, [form.caption.trim()]);
        assert.match(named.description, /university, industry and government/);
      });

  test('a run\'s figures are announced politely; a refusal leaves it to the ' +
      'message', async () => {
    const announced = () => page.evaluate(() =>
      document.querySelector('[aria-live="polite"]').textContent);
    const table = ['10', '20', '30', '40', '50', '60', '70', '80'];
    const [expected] = expectedRuns([table]);
    const said = 'T(uig) = ' + expected.Text9 + '; I (ABC->AB:AC:BC) = ' +
        expected.Text10 + '; R = ' + expected.Text11 + '; convergence I = ' +
        expected.Text12;
    assert.equal(await announced(), '');
    await typeCounts(table);
    await page.click('#Command1');
    await page.waitForFunction((text) => document.querySelector(
        '[aria-live="polite"]').textContent === text, said);
    // The same figures again are said again: the region is emptied first.
    await page.evaluate(() => {
      const region = document.querySelector('[aria-live="polite"]');
      window.announcements = [];
      new MutationObserver(() => window.announcements.push(region.textContent))
          .observe(region, {childList: true, characterData: true,
            subtree: true});
    });
    await page.click('#Command1');
    await page.waitForFunction((text) => window.announcements.at(-1) === text,
        said);
    assert.deepEqual(await page.evaluate(() => window.announcements),
        ['', said]);
    await page.fill('#Text7', '12a');
    await page.click('#Command1');
    await page.waitForSelector('dialog#message[open]');
    assert.equal(await announced(), '');
    assert.equal(await page.getAttribute('[aria-live="polite"]', 'role'),
        'status');
  });

  test('axe-core finds no fault: as opened, after a run, with the message ' +
      'open', async () => {
    const faults = async (when) =>
      assert.deepEqual(await axeFaults(page), [], when);
    await faults('as opened');
    await typeCounts(['10', '20', '30', '40', '50', '60', '70', '80']);
    await page.click('#Command1');
    await faults('after a run');
    await page.fill('#Text7', '12a');
    await page.click('#Command1');
    await page.waitForSelector('dialog#message[open]');
    await faults('with the message open');
  });
});

describe('keys', () => {
  test('Tab and Shift+Tab go round the window\'s order and the link below ' +
      'it', async () => {
    const order = form.controls.filter((c) => c.focusOrder > 0)
        .sort((a, b) => a.focusOrder - b.focusOrder).map((c) => c.name);
    assert.deepEqual(order, ['Text1', 'Text2', 'Text3', 'Text4', 'Text5',
      'Text6', 'Text7', 'Text8', 'Command1', 'Text9', 'Command2', 'Text10',
      'Text11', 'Text12']);
    const cycle = [...order, 'tables-link', order[0]];
    for (let i = 1; i < cycle.length; ++i) {
      await page.keyboard.press('Tab');
      assert.equal(await focused(), cycle[i]);
    }
    for (let i = cycle.length - 2; i >= 0; --i) {
      await page.keyboard.press('Shift+Tab');
      assert.equal(await focused(), cycle[i]);
    }
  });

  test('Enter and Esc do nothing in a field; Enter and Space press a button',
      async () => {
        await typeCounts(['10', '20', '30', '40', '50', '60', '70', '80']);
        await page.focus('#Text8');
        await page.keyboard.press('Enter');
        await page.keyboard.press('Escape');
        assert.deepEqual(await results(), ['', '', '', '']);
        assert.equal(await page.isVisible('#Form1'), true);

        await page.keyboard.press('Tab');
        assert.equal(await focused(), 'Command1');
        await page.keyboard.press('Enter');
        assert.deepEqual(await results(),
            ['-67.85', '68.21', '0.359999999999999', '9.71660562031074e-07']);
        await page.focus('#Command1');
        await page.keyboard.press('Space');
        assert.equal(await page.inputValue('#Text9'), '-67.85');
      });
});

describe('runs', () => {
  test('each table shows the four texts of its run', async () => {
    const tables = [
      ['10', '20', '30', '40', '50', '60', '70', '80'],
      ['5', '5', '5', '20', '10', '10', '10', '40'],
      ['20', '4', '6', '2', '5', '7', '3', '53'],
      ['', '', '', '1', '', '', '', '1'],
      ['6', '12', '8', '24', '3', '2', '4', '1'],
      ['0.5', '1e2', '2.5', '-4', '16777216', '1', ' 7 ', ''],
      ['36', '6', '6', '3', '28', '7', '26', '13'],
      ['', '', '', '', '1', '1', '1', ''],
    ];
    const expected = expectedRuns(tables);
    for (let t = 0; t < tables.length; ++t) {
      await typeCounts(tables[t]);
      await page.click('#Command1');
      assert.deepEqual(await results(), ['Text9', 'Text10', 'Text11', 'Text12']
          .map((f) => expected[t][f]), tables[t].join(' '));
      assert.equal(expected[t].message, '');
    }
    assert.equal(await page.getAttribute('#Text11', 'title'),
        expected.at(-1).Text11);
  });

  test('a figure longer than its field ends in an ellipsis, and is whole ' +
      'in its tooltip, in what is copied and to a screen reader; the ' +
      'figures cannot be typed over', async () => {
    // R is small beside T and I, so its 15 digits are many.
    const table = ['91', '184', '88', '103', '72', '52', '125', '60'];
    const [expected] = expectedRuns([table]);
    await typeCounts(table);
    await page.click('#Command1');
    await page.focus('#Text1');
    const ids = ['Text9', 'Text10', 'Text11', 'Text12'];
    for (const id of ids) {
      const whole = expected[id];
      const shown = await shownText(id);
      assert.equal(await page.inputValue(`#${id}`), whole, id);
      assert.equal(await page.getAttribute(`#${id}`, 'title'), whole, id);
      const fits = await page.evaluate((i) => {
        const e = document.getElementById(i);
        return e.scrollWidth <= e.clientWidth;
      }, id);
      if (fits) {
        assert.equal(shown, whole, id);
      } else {
        assert.ok(shown?.endsWith('\u2026') &&
            whole.startsWith(shown.slice(0, -1)) && shown.length > 3,
        `${id} shows ${shown} for ${whole}`);
      }
    }
    assert.equal(expected.Text11, '-0.00999999999999979');
    assert.match(await shownText('Text11'), /^-0\.\d*\u2026$/);

    // Selected and copied whole, pasted back into a count field; typed
    // keys leave a figure as it is.
    await page.focus('#Text11');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    await page.keyboard.press('x');
    await page.keyboard.press('Backspace');
    assert.equal(await page.inputValue('#Text11'), expected.Text11);
    await page.fill('#Text8', '');
    await page.keyboard.press('Control+v');
    assert.equal(await page.inputValue('#Text8'), expected.Text11);
    assert.deepEqual(await page.evaluate((i) => i.map((id) =>
      document.getElementById(id).readOnly), ids), ids.map(() => true));
  });

  test('a refusal says why in a message, then puts the focus on the field',
      async () => {
        await typeCounts(['10', '20', '30', '40', '50', '60', '70', '80']);
        await page.click('#Command1');
        const before = await results();
        const tables = [['10', '20', '30', '40', '50', '60', '12a', '80'],
          ['', '', '', '', '', '', ' ', '']];
        const expected = expectedRuns(tables);
        for (const [closing, close] of Object.entries(closings)) {
          for (let t = 0; t < tables.length; ++t) {
            const why = `${tables[t].join(' ')}, closed with ${closing}`;
            await typeCounts(tables[t]);
            await page.focus('#Command1');
            await page.keyboard.press('Enter');
            assert.ok(await page.isVisible('dialog#message'), why);
            assert.equal(await page.textContent('#message-title'),
                form.caption);
            assert.equal(await page.textContent('#message-text'),
                expected[t].message, why);
            assert.equal(await focused(), 'message-ok', why);
            const path = await closeMessage(close);
            assert.ok(!await page.isVisible('dialog#message'), why);
            assert.deepEqual(await results(), before, why);
            // Straight there: a keyboard or screen-reader user meets no
            // moment on Run before the field.
            const back = expected[t].field || 'Command1';
            assert.deepEqual(path, [back], why);
            assert.equal(await focused(), back, why);
            if (expected[t].field) {
              assert.deepEqual(await page.evaluate(() => {
                const e = document.activeElement;
                return [e.selectionStart, e.selectionEnd, e.value.length];
              }), [0, 3, 3], why);
            }
          }
        }
        assert.equal(expected[0].field, 'Text7');
      });

  test('a fitting that never settles shows T and the convergence value, ' +
      'empties I and R, and says so', async () => {
    await typeCounts(['10', '20', '30', '40', '50', '60', '70', '80']);
    await page.click('#Command1');
    const table = ['', '', '1', '', '-1', '-1', '', ''];
    const [expected] = expectedRuns([table]);
    await typeCounts(table);
    await page.click('#Command1');
    assert.equal(await page.textContent('#message-text'), expected.message);
    await page.click('#message-ok');
    assert.deepEqual(await results(),
        [expected.Text9, '', '', expected.Text12]);
    assert.ok(Number(expected.Text12) > 1e-6);
  });
});

describe('Quit', () => {
  test('ends the page, the typed counts gone', async () => {
    // A page with a history behind it, which no browser lets close itself
    // (Firefox closes a tab that holds only the page).
    await page.evaluate(() => history.pushState(null, '', location.href));
    await page.fill('#Text1', '42');
    await page.click('#Command2');
    assert.equal(await page.$('#Form1'), null);
    assert.equal(await page.$('input'), null);
    assert.match(await page.textContent('#ended'), /Reload/);
    assert.ok(await page.isVisible('#ended'));
  });

  test('closes a window the page may close', async () => {
    const [popup] = await Promise.all([
      page.waitForEvent('popup'),
      page.evaluate((u) => { window.open(u, '_blank', 'popup'); }, url),
    ]);
    await popup.waitForSelector('html[data-ready]');
    // The click cannot report its own end: the window is gone by then.
    await Promise.all([popup.waitForEvent('close'),
      popup.click('#Command2').catch(() => {})]);
    assert.ok(popup.isClosed());
  });
});
