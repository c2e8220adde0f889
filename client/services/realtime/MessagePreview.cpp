#include "MessagePreview.h"

#include <QTextBoundaryFinder>

namespace {
constexpr qsizetype MaxLength = 80;

bool isIdChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
}

// Finds mention tokens ("@[label](id)", "+[..](..)", "#[..](..)") in one pass:
// the scans for "]" and for the id after it are remembered, so a text full of
// unclosed "@[" costs no more than its length.
class MentionScanner {
public:
    explicit MentionScanner(const QString &s) : m_s(s) {}

    // Length of the token at `i`, 0 when none; `i` only grows between calls.
    qsizetype at(qsizetype i, qsizetype &labelStart, qsizetype &labelEnd)
    {
        const QChar c = m_s.at(i);
        if ((c != u'@' && c != u'+' && c != u'#') || i + 1 >= m_s.size() || m_s.at(i + 1) != u'[')
            return 0;
        const qsizetype close = closeAfter(i + 2);
        if (close < 0 || close + 1 >= m_s.size() || m_s.at(close + 1) != u'(')
            return 0;
        const qsizetype end = idEnd(close);
        if (end < 0)
            return 0;
        labelStart = i + 2;
        labelEnd = close;
        return end + 1 - i;
    }

private:
    // First "]" at or after `from`, -1 when none.
    qsizetype closeAfter(qsizetype from)
    {
        if (m_closeSearched && (m_close < 0 || m_close >= from))
            return m_close;
        m_close = m_s.indexOf(u']', from);
        m_closeSearched = true;
        return m_close;
    }
    // Position of the ")" ending a non-empty id after "](" at `close`, -1 when none.
    qsizetype idEnd(qsizetype close)
    {
        if (close == m_idClose)
            return m_idEnd;
        qsizetype j = close + 2;
        while (j < m_s.size() && isIdChar(m_s.at(j)))
            ++j;
        m_idClose = close;
        m_idEnd = (j == close + 2 || j >= m_s.size() || m_s.at(j) != u')') ? -1 : j;
        return m_idEnd;
    }

    const QString &m_s;
    bool m_closeSearched = false;
    qsizetype m_close = -1;
    qsizetype m_idClose = -1;
    qsizetype m_idEnd = -1;
};

// The longest prefix of at most `length` units that ends between two characters
// (never inside a surrogate pair or a combined emoji).
qsizetype boundaryAtOrBefore(const QString &s, qsizetype length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(length);
    if (finder.isAtBoundary())
        return length;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}
} // namespace

QString messagePreview(const QString &content)
{
    QString out;
    out.reserve(MaxLength + 2);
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
    MentionScanner mentions(content);
    // Past MaxLength characters the preview is cut anyway: stop reading there.
    for (qsizetype i = 0; i < content.size() && out.size() <= MaxLength;) {
        qsizetype ls = 0, le = 0;
        if (const qsizetype n = mentions.at(i, ls, le)) {
            for (qsizetype k = ls; k < le && out.size() <= MaxLength; ++k)
                put(content.at(k));
            i += n;
            continue;
        }
        put(content.at(i));
        ++i;
    }
    if (out.size() > MaxLength) {
        out.truncate(boundaryAtOrBefore(out, MaxLength - 1));
        return out + QStringLiteral("…");
    }
    return out;
}
