#include "MessagePreview.h"

namespace {
bool isIdChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
}

// Length of a mention token ("@[label](id)", "+[..](..)", "#[..](..)") at `i`, 0 when none.
qsizetype mentionAt(const QString &s, qsizetype i, qsizetype &labelStart, qsizetype &labelEnd)
{
    const QChar c = s.at(i);
    if ((c != u'@' && c != u'+' && c != u'#') || i + 1 >= s.size() || s.at(i + 1) != u'[')
        return 0;
    const qsizetype close = s.indexOf(u']', i + 2);
    if (close < 0 || close + 1 >= s.size() || s.at(close + 1) != u'(')
        return 0;
    qsizetype j = close + 2;
    while (j < s.size() && isIdChar(s.at(j)))
        ++j;
    if (j == close + 2 || j >= s.size() || s.at(j) != u')')
        return 0;
    labelStart = i + 2;
    labelEnd = close;
    return j + 1 - i;
}
} // namespace

QString messagePreview(const QString &content)
{
    QString out;
    out.reserve(std::min<qsizetype>(content.size(), 96));
    bool pendingSpace = false;
    const auto put = [&](QChar c) {
        if (c == u'*' || c == u'_' || c == u'~' || c == u'`' || c == u'#' || c == u'>')
            return;
        if (c.isSpace()) {
            pendingSpace = !out.isEmpty();
            return;
        }
        if (pendingSpace) {
            out += u' ';
            pendingSpace = false;
        }
        out += c;
    };
    for (qsizetype i = 0; i < content.size();) {
        qsizetype ls = 0, le = 0;
        if (const qsizetype n = mentionAt(content, i, ls, le)) {
            for (qsizetype k = ls; k < le; ++k)
                put(content.at(k));
            i += n;
            continue;
        }
        put(content.at(i));
        ++i;
    }
    if (out.size() > 80)
        return out.left(79) + QStringLiteral("…");
    return out;
}
