// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Makes one classic script of a folder's ES modules, so that the page stays
// one file that runs from disk, where a browser loads no module from
// another file. Each module comes once, after those it imports, in the
// order a browser would run them, with its import declarations and its
// `export` keywords taken out, and all of them share one function's scope.
// That scope means what the modules mean only if they keep to what is
// checked here: an import names a module of the folder and a name it
// exports, under that name; a module uses another's name only by importing
// it, and never assigns to a name it imports; no two modules declare the
// same name; no module imports itself through others; every module of the
// folder is used. Anything else stops the build with the file and line.
//
// Acorn (Debian's node-acorn, which Emscripten needs too) reads the modules.

import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const acorn = require('acorn');
const findGlobals = require('acorn-globals');

// What a module imports, exports and declares at its top.
function readModule(file, name) {
  const text = fs.readFileSync(file, 'utf8');
  const where = (node) =>
    `${name}:${acorn.getLineInfo(text, node.start).line}`;
  let ast;
  try {
    ast = acorn.parse(text, {ecmaVersion: 'latest', sourceType: 'module'});
  } catch (error) {
    throw new Error(`${name}: ${error.message}`);
  }
  const imports = [];
  const exports = new Set();
  const declared = new Map();
  const cuts = [];
  const declare = (node, at) => {
    switch (node.type) {
      case 'Identifier': declared.set(node.name, at); break;
      case 'ObjectPattern':
        for (const p of node.properties) declare(p.value ?? p.argument, at);
        break;
      case 'ArrayPattern':
        for (const e of node.elements) if (e) declare(e, at);
        break;
      case 'RestElement': declare(node.argument, at); break;
      case 'AssignmentPattern': declare(node.left, at); break;
      default: throw new Error(`${where(at)}: unexpected ${node.type}`);
    }
  };
  const declaration = (node) => {
    if (node.type === 'VariableDeclaration') {
      for (const d of node.declarations) declare(d.id, node);
    } else if (node.id) {
      declare(node.id, node);
    }
  };
  for (const node of ast.body) {
    if (node.type === 'ImportDeclaration') {
      const names = node.specifiers.map((s) => {
        if (s.type !== 'ImportSpecifier' || s.imported.name !== s.local.name) {
          throw new Error(`${where(node)}: import names under their own ` +
            'names, in braces');
        }
        return s.local.name;
      });
      imports.push({from: node.source.value, names, node});
      cuts.push([node.start, node.end]);
    } else if (node.type === 'ExportNamedDeclaration' && node.declaration) {
      const before = new Set(declared.keys());
      declaration(node.declaration);
      for (const name of declared.keys()) {
        if (!before.has(name)) exports.add(name);
      }
      cuts.push([node.start, node.declaration.start]);
    } else if (node.type.startsWith('Export')) {
      throw new Error(`${where(node)}: export a declaration, as ` +
        '`export const x`, `export function f`');
    } else if (/Declaration$/.test(node.type)) {
      declaration(node);
    }
  }
  // The names the module uses that it does not declare: without its
  // imports, what it imports is among them.
  ast.body = ast.body.filter((node) => node.type !== 'ImportDeclaration');
  const free = findGlobals(ast);
  return {file, text, where, imports, exports, declared, cuts, free};
}

// Whether an identifier found by findGlobals is assigned to.
const assigned = (node) => {
  const {parents} = node;
  for (let i = parents.length - 2, child = node; i >= 0; child = parents[i--]) {
    const parent = parents[i];
    if (parent.type === 'UpdateExpression') return true;
    if (parent.type === 'AssignmentExpression') return parent.left === child;
    if (parent.type === 'ForOfStatement' || parent.type === 'ForInStatement') {
      return parent.left === child;
    }
    if (!/Pattern$|^Property$|^RestElement$/.test(parent.type)) return false;
  }
  return false;
};

// The script of the module `entry` and of every module it imports, and the
// modules, in the order they run.
export function linkModules(entry) {
  const folder = path.dirname(path.resolve(entry));
  // A module as the page's sources name it: its folder and its name.
  const shown = (file) =>
    path.relative(path.dirname(folder), file).split(path.sep).join('/');
  const modules = new Map();
  const order = [];
  const visit = (file, chain) => {
    if (chain.includes(file)) {
      throw new Error('modules import one another: ' +
        [...chain.slice(chain.indexOf(file)), file]
            .map(shown).join(' -> '));
    }
    if (modules.has(file)) return modules.get(file);
    if (!fs.existsSync(file)) {
      throw new Error(`${chain.length ? `${shown(chain.at(-1))}: ` : ''}` +
        `${shown(file)} is missing`);
    }
    const module = readModule(file, shown(file));
    for (const {from, names, node} of module.imports) {
      const target = path.resolve(folder, from);
      if (!from.startsWith('./') || path.dirname(target) !== folder) {
        throw new Error(`${module.where(node)}: ${from} is not a module ` +
          'of this folder');
      }
      const imported = visit(target, [...chain, file]);
      for (const name of names) {
        if (!imported.exports.has(name)) {
          throw new Error(`${module.where(node)}: ${from} exports no ` +
            name);
        }
      }
    }
    modules.set(file, module);
    order.push(module);
    return module;
  };
  visit(path.resolve(entry), []);
  const unused = fs.readdirSync(folder).filter((name) => name.endsWith('.js'))
      .filter((name) => !modules.has(path.join(folder, name)));
  if (unused.length) {
    throw new Error(`no module imports ${unused.map((name) =>
      shown(path.join(folder, name))).join(', ')}`);
  }

  const owner = new Map();
  for (const module of order) {
    for (const [name, node] of module.declared) {
      if (owner.has(name)) {
        throw new Error(`${module.where(node)}: ${name} is declared in ` +
          `${shown(owner.get(name).file)} too`);
      }
      owner.set(name, module);
    }
  }
  for (const module of order) {
    const imported = new Set(module.imports.flatMap((i) => i.names));
    for (const {name, nodes} of module.free) {
      if (imported.has(name)) {
        const node = nodes.find((n) => assigned(n));
        if (node) {
          throw new Error(`${module.where(node)}: ${name} is imported, ` +
            `so only ${shown(owner.get(name).file)} can set it`);
        }
        imported.delete(name);
      } else if (owner.has(name)) {
        throw new Error(`${module.where(nodes[0])}: ${name} of ` +
          `${shown(owner.get(name).file)} is used without an import`);
      }
    }
    for (const {names, node} of module.imports) {
      const unusedNames = names.filter((name) => imported.has(name));
      if (unusedNames.length) {
        throw new Error(`${module.where(node)}: ${unusedNames.join(', ')} ` +
          'imported but not used');
      }
    }
  }

  const bodies = order.map((module) => {
    let text = '';
    let at = 0;
    for (const [start, end] of module.cuts) {
      text += module.text.slice(at, start);
      at = end;
      // An import declaration goes with its line, and with the blank line
      // after the imports.
      if (module.text.slice(start, end).startsWith('import')) {
        if (module.text[at] === '\n') ++at;
        if (module.text[at] === '\n' && text.endsWith('\n\n')) ++at;
      }
    }
    text += module.text.slice(at);
    // The page says its licence once, at its top.
    text = text.replace(/^(\/\/ SPDX-.*\n)+\n?/, '');
    return `// ${shown(module.file)}\n${text}`;
  });
  return {
    script: `'use strict';\n\n(() => {\n${bodies.join('\n')}})();\n`,
    files: order.map((module) => module.file),
  };
}
