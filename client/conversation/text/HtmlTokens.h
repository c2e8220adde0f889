#pragma once

#include <QString>
#include <QStringView>

// The one reading of HTML this client does, for received message HTML
// (HtmlFilter) and pasted HTML (PasteCleaner) alike: a single pass that
// hands out text runs and tags, and the element classes both judge tags by.
// Nothing here fetches, loads or evaluates anything the HTML names.
namespace HtmlTokens {

struct Tag
{
    QString name; // lower case
    bool closing = false;
    bool selfClosing = false;
    QStringView attributes;
};

// Calls `text(view)` for the text between tags (entities still encoded) and
// `tag(Tag)` for each tag, in one pass; comments, declarations and
// processing instructions are skipped. An unterminated tag ends the input.
template <typename TextFn, typename TagFn>
inline void tokenize(QStringView html, TextFn &&text, TagFn &&tag)
{
    const qsizetype n = html.size();
    qsizetype i = 0;
    qsizetype textFrom = 0;
    const auto flush = [&](qsizetype to) {
        if (to > textFrom)
            text(html.mid(textFrom, to - textFrom));
    };
    while (i < n) {
        if (html[i] != u'<') {
            ++i;
            continue;
        }
        if (html.mid(i, 4) == u"<!--") {
            flush(i);
            const qsizetype end = html.indexOf(u"-->", i + 4);
            i = end < 0 ? n : end + 3;
            textFrom = i;
            continue;
        }
        if (i + 1 < n && (html[i + 1] == u'!' || html[i + 1] == u'?')) {
            flush(i);
            const qsizetype end = html.indexOf(u'>', i + 2);
            i = end < 0 ? n : end + 1;
            textFrom = i;
            continue;
        }
        const bool closing = i + 1 < n && html[i + 1] == u'/';
        qsizetype j = i + (closing ? 2 : 1);
        const qsizetype nameFrom = j;
        while (j < n && html[j].unicode() < 128 && (html[j].isLetterOrNumber() || html[j] == u'-'))
            ++j;
        if (j == nameFrom || !html[nameFrom].isLetter()) {
            ++i; // a lone "<" is text
            continue;
        }
        qsizetype k = j;
        QChar quote;
        while (k < n) {
            const QChar c = html[k];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
            ++k;
        }
        flush(i);
        if (k >= n) {
            textFrom = i = n;
            break;
        }
        Tag t;
        t.name = html.mid(nameFrom, j - nameFrom).toString().toLower();
        t.closing = closing;
        t.selfClosing = k > j && html[k - 1] == u'/';
        t.attributes = html.mid(j, k - j);
        tag(t);
        i = k + 1;
        textFrom = i;
    }
    flush(n);
}

// Elements without content or end tag (<br>, <img>, <embed>...).
bool isVoid(const QString &name);
// Elements whose content goes with them: scripts, styles, embedded frames
// and objects, forms' option lists, and media and image maps, whose inner
// text is a fallback that a reader who sees the element never sees.
bool dropsContent(const QString &name);
// The value of one attribute (any case of its name), as written.
QString attribute(QStringView attributes, QStringView name);
// Resolves numeric and the common named character references, as a browser
// would before judging a link or drawing text; a reference naming no valid
// character stays as written.
QString decodeEntities(QStringView text);

} // namespace HtmlTokens
