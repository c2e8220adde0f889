/*
 * Rewrites the tags of raw message HTML into a small allowed set and judges which links may be
 * drawn. feed() passes each tag to handleTag(), which appends markup to the output and records
 * open elements on a stack. That stack, its counts by name and the element being dropped persist
 * between feeds, so an element may open in one piece and close in a later one. closeAll() must end
 * the run, to write the missing end tags and reset that state.
 */
#include "HtmlFilter.h"

#include "HostBridge.h"


namespace {

const QStringList &allowedTags()
{
    static const QStringList tags{"div", "p",  "br", "strong", "b",  "em", "i",  "u",  "s",  "del",
                                  "ul",  "ol", "li", "h1",     "h2", "h3", "h4", "h5", "h6", "blockquote",
                                  "code", "pre", "a", "hr", "span", "table", "thead", "tbody", "tr", "th",
                                  "td"};
    return tags;
}

} // namespace

bool HtmlFilter::isAllowedTag(QStringView name)
{
    return allowedTags().contains(name.toString().toLower());
}

HtmlFilter::LinkKind HtmlFilter::linkKind(QStringView url)
{
    const QStringView u = url.trimmed();
    // Covers U+0000 to U+001F and U+007F to U+009F. Trimming came first, so a line break around
    // the link is harmless while one inside it refuses it.
    for (const QChar c : u) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return NoLink;
    }
    // In-app paths: the rest may not climb out of the prefix.
    const auto inApp = [&](QLatin1String prefix) {
        // The bare prefix is no in-app link, and neither is "/channels/../x"; both fall through to
        // the external test.
        if (!u.startsWith(prefix) || u.size() == prefix.size())
            return false;
        const QStringView rest = u.mid(prefix.size());
        return !rest.contains(QLatin1String("..")) && !rest.contains(u'\\');
    };
    if (inApp(QLatin1String("/channels/")))
        return ChannelLink;
    if (inApp(QLatin1String("/documents/files/")))
        return DocumentLink;
    // The same test the host applies before opening anything outside.
    return HostBridge::isExternalUrlAllowed(u.toString()) ? ExternalLink : NoLink;
}

// Single quotes are left as they are, so the result fits element text and double-quoted attributes
// only.
QString HtmlFilter::escape(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Looks at the nearest open table, drawn or not. In a table nested in a cell, the inner table is
// recorded as not kept, so its rows and cells find it first and are dropped too, rather than
// joining the outer table.
bool HtmlFilter::tablePartKept(const QString &name) const
{
    qsizetype table = m_open.size() - 1;
    while (table >= 0 && m_open[table].name != QLatin1String("table"))
        --table;
    if (name == QLatin1String("table"))
        return !m_insideTable && table < 0;
    return table >= 0 && m_open[table].kept;
}

void HtmlFilter::handleTag(const HtmlTokens::Tag &tag, QString &out)
{
    const QString &name = tag.name;
    const bool closing = tag.closing;
    const bool selfClosing = tag.selfClosing;
    if (!m_dropUntil.isEmpty()) {
        if (closing && name == m_dropUntil)
            m_dropUntil.clear();
        return;
    }
    // Must come before the allowed-tag test, which would drop the tag but let its content through
    // as text.
    if (!closing && !selfClosing && HtmlTokens::dropsContent(name)) {
        m_dropUntil = name;
        return;
    }
    if (!isAllowedTag(name))
        return;
    if (HtmlTokens::isVoid(name)) {
        if (!closing)
            out += QLatin1Char('<') + name + QLatin1String("/>");
        return;
    }
    if (closing) {
        // Only close what raw HTML opened itself.
        if (m_openCount.value(name) == 0)
            return;
        // The count above proves the name is on the stack, so this search cannot run below index
        // 0. Elements opened after the match are closed first: with b then i open, a closing b
        // writes the end of i, then of b.
        qsizetype at = m_open.size() - 1;
        while (m_open[at].name != name)
            --at;
        while (m_open.size() > at)
            closeLast(out);
        return;
    }
    if (selfClosing || m_open.size() >= kMaxOpen)
        return;
    static const QStringList tableParts{"table", "thead", "tbody", "tr", "th", "td"};
    const bool kept = !tableParts.contains(name) || tablePartKept(name);
    // Elements that are not drawn are recorded as well, so their end tags match them and write
    // nothing. They also count towards kMaxOpen.
    m_open.append({name, kept});
    ++m_openCount[name];
    if (!kept)
        return;
    out += QLatin1Char('<') + name;
    if (name == QLatin1String("a")) {
        // Entities are decoded before the link is judged, so the test sees the real characters,
        // then escaped again for output: "/channels/a&amp;b" is judged as "/channels/a&b". A
        // refused link keeps its tag but gets no href.
        const QString href = HtmlTokens::decodeEntities(HtmlTokens::attribute(tag.attributes, u"href"));
        if (isAllowedLink(href))
            out += QLatin1String(" href=\"") + escape(href.trimmed()) + QLatin1Char('"');
    }
    out += QLatin1Char('>');
}

void HtmlFilter::closeLast(QString &out)
{
    const Open last = m_open.takeLast();
    if (--m_openCount[last.name] == 0)
        m_openCount.remove(last.name);
    if (last.kept)
        out += QLatin1String("</") + last.name + QLatin1Char('>');
}

void HtmlFilter::closeAll(QString &out)
{
    while (!m_open.isEmpty())
        closeLast(out);
    m_dropUntil.clear();
}
