#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Keeps only allowed markup from raw HTML that a message carries: allowed
// tags survive without their attributes (links keep a safe href), every other
// tag is dropped with its attributes, and the content of script-like elements
// is dropped whole. Tags it opened are closed again by closeAll(), so raw HTML
// cannot unbalance the surrounding rendering.
//
// Layout cost bounds the structure it lets through: rich-text layout of
// nested tables doubles per level, so a table opened inside another table
// (raw, or the Markdown table the text sits in) is dropped with its rows and
// cells, table parts outside a kept table are dropped, and elements opened
// deeper than kMaxOpen are dropped; their text always stays.
class HtmlFilter
{
public:
    static constexpr int kMaxOpen = 16;

    enum LinkKind { NoLink, ChannelLink, DocumentLink, ExternalLink };

    // Appends the filtered form of a raw HTML piece. Text between tags goes
    // through `text` (which escapes it).
    template <typename TextFn>
    void feed(QStringView html, QString &out, TextFn &&text);
    void closeAll(QString &out);
    bool droppingContent() const { return !m_dropUntil.isEmpty(); }
    // Set while the raw HTML fed sits inside a Markdown table.
    void setInsideTable(bool inside) { m_insideTable = inside; }

    static bool isAllowedTag(QStringView name);
    // The one link rule, for drawing and for following a link. In-app paths
    // are exact, case-sensitive prefixes ("/channels/", "/documents/files/")
    // followed by something; a link leaves the app only with an explicit
    // http, https, mailto or tel scheme (and a host for http and https).
    // Control characters anywhere refuse the link: browsers would drop them
    // and see another link than the one judged here.
    static LinkKind linkKind(QStringView url);
    static bool isAllowedLink(QStringView url) { return linkKind(url) != NoLink; }
    static QString escape(QStringView text);

private:
    void handleTag(QStringView name, bool closing, bool selfClosing, QStringView attributes, QString &out);

    struct Open
    {
        QString name;
        bool kept;
    };
    // Whether a table part (or a table) opened now would be drawn.
    bool tablePartKept(const QString &name) const;
    void closeLast(QString &out);

    QList<Open> m_open;
    QHash<QString, int> m_openCount; // by name, to skip closers of nothing open
    QString m_dropUntil;
    bool m_insideTable = false;
};

template <typename TextFn>
void HtmlFilter::feed(QStringView html, QString &out, TextFn &&text)
{
    const qsizetype n = html.size();
    qsizetype i = 0;
    qsizetype textFrom = 0;
    const auto flushText = [&](qsizetype to) {
        if (to > textFrom && m_dropUntil.isEmpty())
            text(html.mid(textFrom, to - textFrom), out);
    };
    while (i < n) {
        if (html[i] != u'<') {
            ++i;
            continue;
        }
        if (html.mid(i, 4) == u"<!--") {
            flushText(i);
            const qsizetype end = html.indexOf(u"-->", i + 4);
            i = end < 0 ? n : end + 3;
            textFrom = i;
            continue;
        }
        if (i + 1 < n && (html[i + 1] == u'!' || html[i + 1] == u'?')) {
            flushText(i);
            const qsizetype end = html.indexOf(u'>', i + 2);
            i = end < 0 ? n : end + 1;
            textFrom = i;
            continue;
        }
        const bool closing = i + 1 < n && html[i + 1] == u'/';
        qsizetype j = i + (closing ? 2 : 1);
        const qsizetype nameFrom = j;
        while (j < n && (html[j].isLetterOrNumber() || html[j] == u'-') && html[j].unicode() < 128)
            ++j;
        if (j == nameFrom || !html[nameFrom].isLetter()) {
            ++i; // a lone "<" is text
            continue;
        }
        // Attributes run to the first ">" outside quotes.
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
        if (k >= n) {
            // A tag left open runs to the end of the input, where it is dropped.
            flushText(i);
            textFrom = i = n;
            break;
        }
        flushText(i);
        const bool selfClosing = k > j && html[k - 1] == u'/';
        handleTag(html.mid(nameFrom, j - nameFrom), closing, selfClosing, html.mid(j, k - j), out);
        i = k + 1;
        textFrom = i;
    }
    flushText(n);
}
