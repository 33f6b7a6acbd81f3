// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view: a sheet pasted, opened or dropped reaches the
// workers in pieces and is read and computed there by the sheets' module, a
// piece of rows at a time; the page keeps the pieces in order, shows the
// rows in view, and draws the chart the researcher chooses. Every text
// shown, copied or saved, and every number drawn, comes from the module;
// nothing here reads a count or writes a figure. The page's own work is cut
// into short tasks, so it answers at once whatever the sheet's length.
//
// The page holds these modules as one script (web/link_modules.mjs), each
// run after those it imports.

import './input.js';
import './chart_export.js';
import {makeWorkers} from './workers.js';

// Workers warm up at once, while the view waits for a sheet.
makeWorkers();
