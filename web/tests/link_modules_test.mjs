// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// web/link_modules.mjs: a folder of modules made one script runs as the
// modules would, and what one scope could not mean as they do is refused.
//
//   NODE_PATH=/usr/share/nodejs node web/tests/link_modules_test.mjs

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import vm from 'node:vm';

import {linkModules} from '../link_modules.mjs';

// A folder holding `files` ({name: text}), linked from main.js.
function link(files) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quindle-link-'));
  try {
    for (const [name, text] of Object.entries(files)) {
      fs.writeFileSync(path.join(folder, name), text);
    }
    return linkModules(path.join(folder, 'main.js'));
  } finally {
    fs.rmSync(folder, {recursive: true});
  }
}

test('modules run once each, after what they import, sharing live names',
    () => {
      const {script, files} = link({
        'main.js': "import {count, bump} from './b.js';\n" +
          "import './c.js';\n\nbump();\nlog.push(`main ${count}`);\n",
        // A licence line, which the page says once, at its top.
        'b.js': '// SPDX-' + "License-Identifier: MIT\n\n" +
          "import {first} from './a.js';\n\n" +
          'export let count = first;\n' +
          'export function bump() { ++count; }\nlog.push(\'b\');\n',
        'c.js': "import {first} from './a.js';\n\nlog.push(`c ${first}`);\n",
        'a.js': "export const first = 1;\nlog.push('a');\n",
      });
      assert.deepEqual(files.map((f) => path.basename(f)),
          ['a.js', 'b.js', 'c.js', 'main.js']);
      assert.doesNotMatch(script, /\bimport\b|\bexport\b|SPDX/);
      const log = [];
      vm.runInNewContext(script, {log});
      assert.deepEqual(log, ['a', 'b', 'c 1', 'main 2']);
    });

test('what one scope would not mean as the modules do is refused', () => {
  const cases = [
    [{'main.js': "import {x} from './a.js';\nx;\n",
      'a.js': 'export const y = 1;\n'}, /main\.js:1: \.\/a\.js exports no x/],
    [{'main.js': "import {x} from './a.js';\nexport const y = x;\n",
      'a.js': "import {y} from './main.js';\nexport const x = y;\n"},
    /modules import one another: \S*main\.js -> \S*a\.js -> \S*main\.js/],
    [{'main.js': "import './a.js';\nx;\n", 'a.js': 'export const x = 1;\n'},
      /main\.js:2: x of .*a\.js is used without an import/],
    [{'main.js': "import {x} from './a.js';\nx = 2;\n",
      'a.js': 'export let x = 1;\n'},
    /main\.js:2: x is imported, so only .*a\.js can set it/],
    [{'main.js': "import {x} from './a.js';\n[x] = [2];\n",
      'a.js': 'export let x = 1;\n'},
    /x is imported/],
    [{'main.js': "import './a.js';\nconst y = 2;\n",
      'a.js': 'export const x = 1;\nfunction y() {}\n'},
    /main\.js:2: y is declared in .*a\.js too/],
    [{'main.js': "import {x as z} from './a.js';\nz;\n",
      'a.js': 'export const x = 1;\n'}, /under their own names/],
    [{'main.js': "import x from './a.js';\nx;\n",
      'a.js': 'export default 1;\n'}, /under their own names/],
    [{'main.js': "import {x} from './a.js';\n",
      'a.js': 'export const x = 1;\n'}, /x imported but not used/],
    [{'main.js': 'const x = 1;\nexport {x};\n'}, /export a declaration/],
    [{'main.js': "import {x} from '../a.js';\nx;\n"}, /not a module of/],
    [{'main.js': "import {x} from './a.js';\nx;\n"}, /a\.js is missing/],
    [{'main.js': '1;\n', 'a.js': '2;\n'}, /no module imports .*a\.js/],
  ];
  for (const [files, refusal] of cases) {
    assert.throws(() => link(files), refusal, JSON.stringify(files));
  }
  // A module's own name shadows another's: no import is needed for it.
  assert.doesNotThrow(() => link({
    'main.js': "import './a.js';\nfunction f(x) { return x; }\nf(1);\n",
    'a.js': 'export const x = 1;\n',
  }));
});
