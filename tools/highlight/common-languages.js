// The highlighter's common set: the grammars whose header comment names the
// "common" category (37 in highlight.js 11). Read from the package, not
// listed by hand. Some files carry helper code or an embedded grammar's
// header first, so the whole file is searched.
'use strict';
const fs = require('fs');
const path = require('path');

function commonLanguages(root) {
  const dir = path.join(root, 'lib', 'languages');
  return fs.readdirSync(dir)
    .filter((f) => f.endsWith('.js') && !f.endsWith('.js.js'))
    .filter((f) => /^\s*Category:.*\bcommon\b/m.test(fs.readFileSync(path.join(dir, f), 'utf8')))
    .map((f) => f.slice(0, -3))
    .sort();
}

module.exports = { commonLanguages };
