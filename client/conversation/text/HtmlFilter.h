#pragma once

#include <QString>
#include <QStringList>

// Keeps only allowed markup from raw HTML that a message carries: allowed
// tags survive without their attributes (links keep a safe href), every other
// tag is dropped with its attributes, and the content of script-like elements
// is dropped whole. Tags it opened are closed again by closeAll(), so raw HTML
// cannot unbalance the surrounding rendering.
class HtmlFilter
{
public:
    // Appends the filtered form of a raw HTML piece. Text between tags goes
    // through `text` (which escapes it).
    template <typename TextFn>
    void feed(QStringView html, QString &out, TextFn &&text);
    void closeAll(QString &out);
    bool droppingContent() const { return !m_dropUntil.isEmpty(); }

    static bool isAllowedTag(QStringView name);
    // Links to http, https, mailto, tel and the app's own document and channel
    // paths; everything else (script schemes included) is refused.
    static bool isAllowedLink(QStringView url);
    static QString escape(QStringView text);

private:
    void handleTag(QStringView name, bool closing, bool selfClosing, QStringView attributes, QString &out);

    QStringList m_open;
    QString m_dropUntil;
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
