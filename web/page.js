// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The page's behaviour: the window's two buttons, its focus order and its
// message. Every text it writes into a field comes from the calculation
// compiled to WebAssembly; nothing here computes a figure or a sentence.
'use strict';

(() => {
  const layout = JSON.parse(document.getElementById('layout').textContent);
  const byName = (name) => document.getElementById(name);
  const form = byName(layout.window);
  const order = layout.focusOrder.map(byName);
  const calculation = createQuindle();

  // One bitmap pixel to one screen pixel, whatever the zoom or scale factor.
  const picture = form.querySelector('img');
  const unscale = () => {
    picture.style.width = `${picture.naturalWidth / devicePixelRatio}px`;
    picture.style.height = `${picture.naturalHeight / devicePixelRatio}px`;
  };
  if (picture.complete) unscale(); else picture.addEventListener('load', unscale);
  // Where the browser's window is narrower than the window's (at 200% zoom,
  // say), the window is drawn smaller, whole, with Run and Quit in view.
  const fit = () => {
    form.style.zoom = '';
    const room = document.documentElement.clientWidth;
    if (form.offsetWidth > room) form.style.zoom = String(room / form.offsetWidth);
  };
  fit();
  window.addEventListener('resize', fit);
  matchMedia(`(resolution: ${devicePixelRatio}dppx)`)
      .addEventListener('change', unscale);

  // Tab and Shift+Tab go round the window's order; past its last control
  // (or before its first) they reach the page's link below the window, and
  // from there the window again.
  const beyond = document.querySelector('#views a');
  form.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) {
      return;
    }
    const at = order.indexOf(document.activeElement);
    if (at < 0) return;
    event.preventDefault();
    const step = at + (event.shiftKey ? -1 : 1);
    const next = beyond && (step < 0 || step >= order.length) ? beyond :
        order[(step + order.length) % order.length];
    next.focus();
    if (next instanceof HTMLInputElement) next.select();
  });
  beyond?.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) {
      return;
    }
    event.preventDefault();
    const next = order[event.shiftKey ? order.length - 1 : 0];
    next.focus();
    if (next instanceof HTMLInputElement) next.select();
  });

  // However the message is closed (Enter, Space, a click on OK, Esc), the
  // browser gives the focus back to what had it when the message opened, and
  // nothing outside an open message can take it before then. So the field
  // the focus goes to after the message has it, text selected, as the
  // message opens: closing lands there at once, never on Run on the way.
  // The close listener is for browsers that do not give the focus back.
  const message = byName('message');
  let afterMessage = null;
  const focusAndSelect = (element) => {
    element.focus();
    if (element instanceof HTMLInputElement) element.select();
  };
  message.addEventListener('close', () => {
    const element = afterMessage;
    afterMessage = null;
    if (element) focusAndSelect(element);
  });
  const say = (sentence, focusAfter) => {
    byName('message-text').textContent = sentence;
    afterMessage = focusAfter;
    if (focusAfter) focusAndSelect(focusAfter);
    message.showModal();
    byName('message-ok').focus();
  };

  // On the desktop a screen reader reads the figures from their fields;
  // here they are also said once, politely, as a run writes them. A field's
  // name ends in "=" where its caption does.
  const announce = byName('announce');
  const sayFigures = () => {
    const figures = layout.resultFields.map(byName)
        .filter((box) => box.value !== '')
        .map((box) => {
          const name = box.getAttribute('aria-label').replace(/\s*=\s*$/, '');
          return `${name} = ${box.value}`;
        });
    // A region that is emptied first says the same figures again after a
    // second run of the same table.
    announce.textContent = '';
    requestAnimationFrame(() => { announce.textContent = figures.join('; '); });
  };

  const run = async () => {
    const quindle = await calculation;
    const fields = {};
    for (const name of layout.countFields) fields[name] = byName(name).value;
    const pressedFrom = document.activeElement;
    const result = quindle.run(fields);
    for (const {field, text} of result.shown) {
      const box = byName(field);
      box.value = text;
      // A value longer than its field shows its start and an ellipsis, and
      // every digit when the pointer rests on it.
      box.title = text;
      box.scrollLeft = 0;
    }
    if (result.message) {
      // The message is read as it opens, and says why.
      announce.textContent = '';
      say(result.message,
          result.refusedField ? byName(result.refusedField) : pressedFrom);
    } else {
      sayFigures();
    }
    form.dispatchEvent(new CustomEvent('quindle-run', {detail: result}));
  };

  // Quit closes the window where the browser lets a page close itself;
  // elsewhere the program ends in the page: the window is gone, and reloading
  // starts it again.
  const quit = () => {
    form.remove();
    message.remove();
    announce.remove();
    byName('ended').hidden = false;
    document.title = byName('ended').textContent;
    window.close();
  };

  byName(layout.run).addEventListener('click', run);
  byName(layout.quit).addEventListener('click', quit);
  order[0].focus();
  performance.mark('quindle-focus');
  calculation.then((quindle) => {
    performance.mark('quindle-ready');
    const warmUp = () => {
      quindle.warmUp();
      document.documentElement.dataset.ready = '';
    };
    if (window.requestIdleCallback) requestIdleCallback(warmUp, {timeout: 200});
    else setTimeout(warmUp, 0);
  });
})();
