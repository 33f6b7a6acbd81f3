// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Debian's browsers, headless, offline and with a profile of their own, for
// the page's tests and benchmark: Chromium driven by Playwright, and
// firefox-esr driven over WebDriver BiDi by Puppeteer. A Firefox page is
// wrapped so that it answers the part of Playwright's page that the tests
// use; the tests are written once, against that part.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

import {chromium} from 'playwright-core';
import puppeteer from 'puppeteer-core';

export const browsers = ['chromium', 'firefox'];
const viewport = {width: 800, height: 560};

// `dark`: the system's theme is dark (Firefox only; Chromium's page
// emulates it).
export async function launch(name = 'chromium', {dark = false} = {}) {
  if (name === 'firefox') return launchFirefox(dark);
  if (name !== 'chromium') throw new Error(`no browser ${name}`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quindle-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport,
    deviceScaleFactor: 1,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
      '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {name, context, newPage: () => context.newPage(), close};
}

async function launchFirefox(dark) {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    defaultViewport: {...viewport, deviceScaleFactor: 1},
    // Puppeteer's own profile (removed on close) with no updates, reports or
    // suggestions fetched.
    extraPrefsFirefox: {
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      ...(dark ? {'layout.css.prefers-color-scheme.content-override': 0} : {}),
    },
  });
  return {
    name: 'firefox',
    newPage: async () => new FirefoxPage(await browser.newPage()),
    close: () => browser.close(),
  };
}

// An ARIA selector: the role and the whole accessible name.
const quoted = (text) => `"${text.replace(/["\\]/g, '\\$&')}"`;
const ariaSelector = (role, name) =>
  `::-p-aria([name=${quoted(name)}][role=${quoted(role)}])`;

class FirefoxPage {
  constructor(page) {
    this.page = page;
    this.keyboard = {
      // Playwright's "Shift+Tab": modifiers held while the last key goes
      // down and up.
      press: async (keys) => {
        const parts = keys.split('+');
        const key = parts.pop();
        for (const modifier of parts) await page.keyboard.down(modifier);
        // BiDi knows the space bar by its character.
        await page.keyboard.press(key === 'Space' ? ' ' : key);
        for (const modifier of parts.reverse()) {
          await page.keyboard.up(modifier);
        }
      },
    };
  }

  on(event, listener) {
    this.page.on(event, listener);
    return this;
  }

  waitForEvent(event) {
    return new Promise((resolve) => {
      this.page.once(event, (value) =>
        resolve(event === 'popup' && value ? new FirefoxPage(value) : value));
    });
  }

  goto(url) { return this.page.goto(url); }
  addScriptTag(options) { return this.page.addScriptTag(options); }
  title() { return this.page.title(); }
  close() { return this.page.close(); }
  isClosed() { return this.page.isClosed(); }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  waitForSelector(selector) { return this.page.waitForSelector(selector); }
  waitForFunction(fn, arg) {
    return this.page.waitForFunction(fn, {polling: 'raf'}, arg);
  }
  $(selector) { return this.page.$(selector); }
  screenshot(options) { return this.page.screenshot(options); }
  setViewportSize(size) { return this.page.setViewport(size); }
  click(selector) { return this.page.click(selector); }
  focus(selector) { return this.page.focus(selector); }

  // As Playwright fills a field: focused, its text replaced, one input event.
  fill(selector, text) {
    return this.page.$eval(selector, (e, value) => {
      e.focus();
      e.value = value;
      e.dispatchEvent(new Event('input', {bubbles: true}));
    }, text);
  }

  inputValue(selector) { return this.page.$eval(selector, (e) => e.value); }
  textContent(selector) {
    return this.page.$eval(selector, (e) => e.textContent);
  }
  getAttribute(selector, name) {
    return this.page.$eval(selector, (e, n) => e.getAttribute(n), name);
  }

  // As Playwright sees it: present, with a box of some size, not hidden.
  isVisible(selector) {
    return this.page.evaluate((s) => {
      const e = document.querySelector(s);
      if (!e) return false;
      const box = e.getBoundingClientRect();
      return box.width > 0 && box.height > 0 &&
          getComputedStyle(e).visibility !== 'hidden';
    }, selector);
  }

  // Firefox names a picture's role "image", which ARIA now prefers to "img".
  getByRole(role, {name}) {
    const roles = role === 'img' ? ['img', 'image'] : [role];
    const selector = roles.map((r) => ariaSelector(r, name)).join(', ');
    const page = this.page;
    return {
      count: async () => (await page.$$(selector)).length,
      nth: () => ({
        waitFor: ({timeout}) => page.waitForSelector(selector, {timeout}),
      }),
    };
  }
}

// What axe-core finds wrong with the page as it stands, one line a fault:
// the rule, its impact and the elements it names.
const axeSource = fs.readFileSync(
    createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export async function axeFaults(page) {
  await page.addScriptTag({content: axeSource});
  return page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((v) => `${v.id} (${v.impact}): ` +
        v.nodes.map((n) => n.target.join(' ')).join(', '));
  });
}
