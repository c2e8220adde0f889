// Expected colouring for the highlighter's tests: node runs the untouched
// highlight.js from node_modules (core plus the common grammars) over every
// sample file, with the file's extension-less name as explicit language and
// with detection, and prints what the desktop client's engine must answer.
//
// Usage: node reference.js <node_modules dir> <samples dir>
'use strict';
const fs = require('fs');
const path = require('path');
const { commonLanguages } = require('./common-languages');

const modules = path.resolve(process.argv[2]);
const samples = path.resolve(process.argv[3]);
const root = path.join(modules, 'highlight.js');
const hljs = require(path.join(root, 'lib', 'core.js'));
const names = commonLanguages(root);
for (const name of names)
  hljs.registerLanguage(name, require(path.join(root, 'lib', 'languages', name + '.js')));
const elventSpans = new Function(fs.readFileSync(path.join(__dirname, 'spans.js'), 'utf8')
  + '\nreturn elventSpans;')();

const out = { languages: names, samples: {} };
for (const file of fs.readdirSync(samples).sort()) {
  const code = fs.readFileSync(path.join(samples, file), 'utf8');
  const language = file.replace(/\.[^.]*$/, '');
  out.samples[file] = {
    explicit: elventSpans(hljs.highlight(code, { language, ignoreIllegals: true })),
    auto: elventSpans(hljs.highlightAuto(code, names)),
  };
}
process.stdout.write(JSON.stringify(out));
