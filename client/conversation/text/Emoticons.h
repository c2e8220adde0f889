#pragma once

#include <QString>

namespace Emoticons {

// Replaces emoticons that stand on their own (after the start or white space,
// before the end, white space or closing punctuation) by emoji, table order.
QString replace(const QString &text);

} // namespace Emoticons
