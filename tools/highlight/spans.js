// Flattens a highlight result into what the desktop client consumes: the
// language, its relevance and a list of [start, end, scope] triples over the
// code's UTF-16 offsets, outer scopes before the scopes they contain.
// Shared by the bundle and by the reference script, so both sides are read
// the same way.
function elventSpans(result) {
  var spans = [];
  var offset = 0;
  function walk(node) {
    if (typeof node === 'string') {
      offset += node.length;
      return;
    }
    var start = offset;
    var slot = -1;
    // Sub-language roots only mark where another grammar took over.
    if (node.scope && node.scope.indexOf('language:') !== 0) {
      slot = spans.length;
      spans.push(null);
    }
    var children = node.children || [];
    for (var i = 0; i < children.length; ++i)
      walk(children[i]);
    if (slot >= 0) {
      if (offset > start)
        spans[slot] = [start, offset, node.scope];
      else
        spans.splice(slot, 1);
    }
  }
  walk(result._emitter.rootNode);
  return {
    language: result.language || '',
    relevance: result.relevance || 0,
    illegal: !!result.illegal,
    spans: spans
  };
}
