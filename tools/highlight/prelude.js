// Qt 6.4's engine puts a backslash before every "/" when it reads a
// pattern's source back, even before one already escaped: /\/?>/ reads back
// as "\\/?>", which no longer matches a slash. The grammars build their
// patterns from sources, so the bundle reads them through this function.
var elventRegexSource = (/\//.source === '\\/')
  ? function (re) { return re.source; }
  : function (re) { return re.source.replace(/\\\//g, '/'); };

// Qt 6.4's engine leaves an array unsorted when unshift() came before
// sort(), and its sort is not stable. Detection ranks its results with this
// instead: a stable insertion sort (a few dozen results), so ties go to the
// grammar listed first, as the package intends.
function elventSort(array, compare) {
  var items = [];
  for (var i = 0; i < array.length; ++i)
    items.push(array[i]);
  for (var k = 1; k < items.length; ++k) {
    var item = items[k];
    var j = k - 1;
    while (j >= 0 && compare(items[j], item) > 0) {
      items[j + 1] = items[j];
      --j;
    }
    items[j + 1] = item;
  }
  for (var n = 0; n < items.length; ++n)
    array[n] = items[n];
  return array;
}
