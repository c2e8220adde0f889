#pragma once

#include "HtmlTokens.h"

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
    void handleTag(const HtmlTokens::Tag &tag, QString &out);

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
    HtmlTokens::tokenize(
        html,
        [&](QStringView piece) {
            if (m_dropUntil.isEmpty())
                text(piece, out);
        },
        [&](const HtmlTokens::Tag &tag) { handleTag(tag, out); });
}
