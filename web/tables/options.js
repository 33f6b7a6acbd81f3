// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the researcher asks of a sheet besides its text: decimal commas, the
// actors, and how sure the figures are to be.

import {byId} from './common.js';

export const comma = byId('tables-comma');
// The Actors box: letters the researcher gives, or, marked `found`, those
// the page found in the last sheet's count columns, found again in the
// next.
export const actorsBox = byId('tables-actors');
export const actorsAsked = () =>
  actorsBox.dataset.found === 'true' ? '' : actorsBox.value.trim();
export const sureBoxes = ['uncertainty', 'bootstrap', 'b', 'level', 'seed']
    .map((name) => byId(`tables-${name}`));
// What the How sure boxes ask for, as the worker's module reads it.
export const sure = () => {
  const bootstrap = sureBoxes[1].checked;
  const text = (box) => bootstrap ? box.value.trim() : '';
  return {standardErrors: sureBoxes[0].checked, bootstrap,
    replicates: text(sureBoxes[2]), level: text(sureBoxes[3]),
    seed: text(sureBoxes[4])};
};
