// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The page's two views: the window, and the Many tables view at the address
// #tables. What only the Many tables view needs (its script, its chart
// library and its workers) is kept in the page as text and run the first
// time the view opens, so the window is ready as quickly as if it were the
// page's only part.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const layout = JSON.parse(byId('layout').textContent);
  const windowPart = byId(layout.window);
  const view = byId('tables');
  const views = byId('views');
  const link = byId('tables-link');

  let loaded = false;
  const load = () => {
    if (loaded) return;
    loaded = true;
    for (const id of ['tables-chart-code', 'tables-code']) {
      const script = document.createElement('script');
      script.textContent = byId(id).textContent;
      document.head.append(script);
    }
  };

  const showView = (focus) => {
    const tables = location.hash === '#tables';
    if (tables) load();
    view.hidden = !tables;
    windowPart.hidden = tables;
    views.hidden = tables;
    if (!focus) return;
    if (tables) byId('tables-title').focus();
    else byId(layout.focusOrder[0]).focus();
  };
  window.addEventListener('hashchange', () => showView(true));
  showView(location.hash === '#tables');
  byId('window-link').addEventListener('click', (event) => {
    event.preventDefault();
    history.pushState(null, '', location.pathname + location.search);
    showView(true);
  });
  // F6, the key that moves between the parts of a window, reaches the link
  // below it, as Tab does from the window's last control.
  windowPart.addEventListener('keydown', (event) => {
    if (event.key !== 'F6') return;
    event.preventDefault();
    link.focus();
  });

  // Quit ends the whole program, this view with the window.
  byId(layout.quit).addEventListener('click', () => {
    view.dispatchEvent(new Event('quindle-quit'));
    view.remove();
    views.remove();
  });
})();
