#pragma once

#include <QString>
#include <QTextCharFormat>

// Colours of the grammars' scopes on the near-black background of code
// blocks. Scopes are matched on their first part ("title.function" is a
// title) with a few full names first; unknown scopes get no format.
namespace HighlightTheme {

QTextCharFormat format(const QString &scope);

} // namespace HighlightTheme
