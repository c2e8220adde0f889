// Builds the script the desktop client runs in its QJSEngine: highlight.js's
// core and its common grammars from node_modules, as one file.
//
// Qt 6.4's engine has no Unicode property escapes, so every regular
// expression literal that uses \p{...} or \P{...} is rewritten by regexpu-core
// into ES5 patterns (plain classes, astral ranges as surrogate pairs) and the
// grammars holding them stop asking for the u flag: highlight.js also reads
// pattern sources without that flag (to count groups), where \u{...} escapes
// would not parse, and under the u flag surrogate pairs would not match.
// Its RegExp sources read back with doubled escapes before "/", so the
// helper every grammar reads sources through calls prelude.js instead.
// Its sort() is unstable and fails after unshift(), so detection's ranking
// calls prelude.js's stable sort.
// Its compiler logs 88 warnings for the highlighting function's state
// variables, which the nested functions before their declarations use
// (legal JavaScript); they are declared at the top of the function instead
// and assigned where they were declared, which means the same.
// The module namespace objects' "__proto__: null" key is dropped: the engine
// keeps it as an own key, which later resets the prototype of the object the
// modes are copied into.
//
// Usage: node make-bundle.js <node_modules dir> <output file>
'use strict';
const fs = require('fs');
const path = require('path');
const rewritePattern = require(path.resolve(process.argv[2], 'regexpu-core'));
const { commonLanguages } = require('./common-languages');

const modules = path.resolve(process.argv[2]);
const out = process.argv[3];
if (!out) {
  console.error('usage: node make-bundle.js <node_modules dir> <output file>');
  process.exit(2);
}
const root = path.join(modules, 'highlight.js');

// A regular expression literal: "/", a body of escapes, classes or plain
// characters, "/", flags. Only literals using property escapes are touched.
const LITERAL = /\/((?:\\.|\[(?:\\.|[^\]\\\n])*\]|[^/\\[\n])+)\/([dgimsuy]*)/g;
const PROPERTY_ESCAPE = /\\[pP]\{/;

function rewriteLiterals(text, file) {
  let count = 0;
  const result = text.replace(LITERAL, (whole, body, flags, at) => {
    if (!PROPERTY_ESCAPE.test(body))
      return whole;
    if (!flags.includes('u'))
      throw new Error(`${file}: property escape without the u flag at ${at}`);
    new RegExp(body, flags); // must be a real literal
    const rewritten = rewritePattern(body, flags,
      { unicodePropertyEscapes: 'transform', unicodeFlag: 'transform' });
    ++count;
    return '/' + rewritten + '/' + flags.replace('u', '');
  });
  let source = result;
  if (count > 0) {
    const switches = source.match(/unicodeRegex: true/g) || [];
    if (switches.length !== 1)
      throw new Error(`${file}: expected one "unicodeRegex: true", found ${switches.length}`);
    source = source.replace('unicodeRegex: true', 'unicodeRegex: false');
  }
  if (PROPERTY_ESCAPE.test(source.replace(/\/\/.*$/gm, '')))
    throw new Error(`${file}: a property escape is left that this step does not understand`);
  return { source, count };
}

const SOURCE_HELPER = 'function source(re) {\n  if (!re) return null;\n  if (typeof re === "string") return re;\n\n  return re.source;\n}';

function patchSourceReads(text, file, required) {
  const found = text.split(SOURCE_HELPER).length - 1;
  if (found > 1 || (required && found !== 1))
    throw new Error(`${file}: expected the source() helper once, found ${found}`);
  const patched = text.replace(SOURCE_HELPER, SOURCE_HELPER.replace('return re.source;', 'return elventRegexSource(re);'));
  if (/\.source\b/.test(patched.replace(/\/\/.*$/gm, '')))
    throw new Error(`${file}: reads a pattern's source outside the source() helper`);
  return patched;
}

function wrap(source) {
  return '(function () {\nvar module = { exports: {} };\nvar exports = module.exports;\n'
    + source + '\nreturn module.exports;\n})()';
}

let rewrites = 0;
let core = fs.readFileSync(path.join(root, 'lib', 'core.js'), 'utf8')
  .replace(/Object\.freeze\(\{\n\s*__proto__: null,\n/g, 'Object.freeze({\n');
const RANKING = 'const sorted = results.sort((a, b) => {';
if (core.split(RANKING).length !== 2)
  throw new Error('core.js: the ranking of detection results is not where it was');
core = core.replace(RANKING, 'const sorted = elventSort(results, (a, b) => {');
const HIGHLIGHT_START = '\n  function _highlight(';
const highlightAt = core.indexOf(HIGHLIGHT_START);
const highlightEnd = core.indexOf('\n  }\n', highlightAt);
if (highlightAt < 0 || highlightEnd < 0)
  throw new Error('core.js: the highlighting function is not where it was');
const STATE = ['language', 'top', 'continuations', 'emitter', 'modeBuffer', 'relevance', 'iterations',
  'resumeScanAtSamePosition'];
let declared = 0;
const highlightBody = core.slice(highlightAt, highlightEnd).replace(
  new RegExp(`^    (?:let|const) (${STATE.join('|')})\\b`, 'gm'), (whole, name) => { ++declared; return `    ${name}`; });
if (declared !== STATE.length)
  throw new Error(`core.js: found ${declared} of the ${STATE.length} state variables of the highlighting function`);
const opening = highlightBody.indexOf('{\n') + 2;
core = core.slice(0, highlightAt) + highlightBody.slice(0, opening) + `    var ${STATE.join(', ')};\n`
  + highlightBody.slice(opening) + core.slice(highlightEnd);
if (/__proto__:/.test(core))
  throw new Error('core.js: an object literal still sets __proto__');
const coreRewritten = rewriteLiterals(patchSourceReads(core, 'core.js', true), 'core.js');
rewrites += coreRewritten.count;

const parts = [];
const version = require(path.join(root, 'package.json')).version;
parts.push(`// highlight.js ${version} (common grammars), rewritten for the desktop client's engine.`);
parts.push(fs.readFileSync(path.join(__dirname, 'prelude.js'), 'utf8'));
parts.push('var hljs = ' + wrap(coreRewritten.source) + ';');
const names = commonLanguages(root);
for (const name of names) {
  const file = path.join(root, 'lib', 'languages', name + '.js');
  const lang = rewriteLiterals(patchSourceReads(fs.readFileSync(file, 'utf8'), name + '.js', false), name + '.js');
  rewrites += lang.count;
  parts.push(`hljs.registerLanguage(${JSON.stringify(name)}, ${wrap(lang.source)});`);
}
parts.push(fs.readFileSync(path.join(__dirname, 'spans.js'), 'utf8'));
parts.push(`var elventLanguages = ${JSON.stringify(names)};`);
parts.push(fs.readFileSync(path.join(__dirname, 'entry.js'), 'utf8'));

fs.mkdirSync(path.dirname(path.resolve(out)), { recursive: true });
fs.writeFileSync(out + '.tmp', parts.join('\n') + '\n');
fs.renameSync(out + '.tmp', out);
console.log(`[highlight] bundle: ${names.length} grammars, ${rewrites} patterns rewritten -> ${out}`);
