// Entry points the desktop client calls. An empty or unknown language means
// detection among the common grammars.
function elventKnowsLanguage(language) {
  return !!(language && hljs.getLanguage(language));
}

function elventHighlight(code, language) {
  var result = elventKnowsLanguage(language)
    ? hljs.highlight(code, { language: language, ignoreIllegals: true })
    : hljs.highlightAuto(code, elventLanguages);
  return elventSpans(result);
}

// The same as one string ("language\nrelevance\nstart end scope\n..."), which
// crosses into C++ far faster than nested arrays.
function elventHighlightFlat(code, language) {
  var r = elventHighlight(code, language);
  var lines = [r.language, String(r.relevance)];
  for (var i = 0; i < r.spans.length; ++i)
    lines.push(r.spans[i][0] + ' ' + r.spans[i][1] + ' ' + r.spans[i][2]);
  return lines.join('\n');
}
