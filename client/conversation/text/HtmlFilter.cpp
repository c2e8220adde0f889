/*
 * Reduces raw HTML to a short list of allowed tags while keeping the output balanced. The feed
 * template in the header splits the input and passes each tag to handleTag, which writes it,
 * ignores it or starts dropping content. The stack of open elements, its count by name and the
 * pending drop survive between calls to feed, so an element may open in one piece and close in
 * another. closeAll ends the sequence by closing what is left.
 */
#include "HtmlFilter.h"

#include "HostBridge.h"

#include <QRegularExpression>

namespace {

const QStringList &allowedTags()
{
    static const QStringList tags{"div", "p",  "br", "strong", "b",  "em", "i",  "u",  "s",  "del",
                                  "ul",  "ol", "li", "h1",     "h2", "h3", "h4", "h5", "h6", "blockquote",
                                  "code", "pre", "a", "hr", "span", "table", "thead", "tbody", "tr", "th",
                                  "td"};
    return tags;
}

// Elements whose content goes with them.
bool dropsContent(const QString &name)
{
    static const QStringList names{"script", "style", "iframe", "object", "embed", "noscript", "template",
                                   "textarea", "title", "select", "svg", "math", "noembed", "xmp", "frameset",
                                   "head", "option"};
    // The comparison is case-sensitive, so callers pass the name in lower case.
    return names.contains(name);
}

bool isVoid(const QString &name)
{
    return name == QLatin1String("br") || name == QLatin1String("hr");
}

QString attributeValue(QStringView attributes, QStringView name)
{
    static const QRegularExpression attr(
        QStringLiteral(R"re(([^\s"'>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?)re"));
    // The first attribute of that name decides, as in browsers; later duplicates are not read.
    for (const auto &m : attr.globalMatch(attributes)) {
        if (m.capturedView(1).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Groups 2 to 4 are the double-quoted, single-quoted and bare forms. A group that took no
        // part starts at -1, so an empty quoted value still counts as found.
        for (int g = 2; g <= 4; ++g) {
            if (m.capturedStart(g) >= 0)
                return m.captured(g);
        }
        return {};
    }
    return {};
}

// Resolves the character references a browser would before judging a URL.
QString decodeEntities(const QString &value)
{
    if (!value.contains(u'&'))
        return value;
    // The semicolon is optional, as browsers accept numeric references without it.
    static const QRegularExpression ref(QStringLiteral(R"(&(#[xX][0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);?)"));
    QString out;
    qsizetype at = 0;
    for (const auto &m : ref.globalMatch(value)) {
        out += QStringView(value).mid(at, m.capturedStart() - at);
        const QString body = m.captured(1);
        char32_t code = 0;
        // For "&#x3a;" the body is "#x3a", and "3a" read as hexadecimal gives 58, a colon. A
        // number too large for toUInt gives 0.
        if (body.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
            code = body.mid(2).toUInt(nullptr, 16);
        else if (body.startsWith(u'#'))
            code = body.mid(1).toUInt();
        else if (body == QLatin1String("colon"))
            code = u':';
        else if (body == QLatin1String("amp"))
            code = u'&';
        else if (body == QLatin1String("Tab"))
            code = u'\t';
        else if (body == QLatin1String("NewLine"))
            code = u'\n';
        // Zero stands for an unknown name or a failed conversion; such references stay as they
        // were written.
        if (code > 0 && code < 0x110000)
            out += QString::fromUcs4(&code, 1);
        else
            out += m.captured();
        at = m.capturedEnd();
    }
    out += QStringView(value).mid(at);
    return out;
}

} // namespace

bool HtmlFilter::isAllowedTag(QStringView name)
{
    return allowedTags().contains(name.toString().toLower());
}

HtmlFilter::LinkKind HtmlFilter::linkKind(QStringView url)
{
    // Trimming comes first, so a newline at the end does not refuse the link while one in the
    // middle does.
    const QStringView u = url.trimmed();
    for (const QChar c : u) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return NoLink;
    }
    // In-app paths: the rest may not climb out of the prefix.
    const auto inApp = [&](QLatin1String prefix) {
        // The bare prefix names no target and is no link.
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

QString HtmlFilter::escape(QStringView text)
{
    QString out;
    // The extra eighth leaves room for some escapes without growing the string.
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
            // handleTag writes href between double quotes, so a quote in the value must not end
            // it.
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool HtmlFilter::tablePartKept(const QString &name) const
{
    // Finds the innermost open table, dropped ones included. In a table nested in another, the
    // inner one is not kept, so its rows and cells go too instead of joining the outer table.
    qsizetype table = m_open.size() - 1;
    while (table >= 0 && m_open[table].name != QLatin1String("table"))
        --table;
    if (name == QLatin1String("table"))
        return !m_insideTable && table < 0;
    return table >= 0 && m_open[table].kept;
}

void HtmlFilter::handleTag(QStringView rawName, bool closing, bool selfClosing, QStringView attributes, QString &out)
{
    const QString name = rawName.toString().toLower();
    // While content is being dropped, only the closer of the same name matters. Nested openers are
    // not counted, so the first such closer ends the drop.
    if (!m_dropUntil.isEmpty()) {
        if (closing && name == m_dropUntil)
            m_dropUntil.clear();
        return;
    }
    if (!closing && !selfClosing && dropsContent(name)) {
        m_dropUntil = name;
        return;
    }
    if (!isAllowedTag(name))
        return;
    // Void elements never enter the stack, so they need no closer and do not count towards
    // kMaxOpen.
    if (isVoid(name)) {
        if (!closing)
            out += QLatin1Char('<') + name + QLatin1String("/>");
        return;
    }
    if (closing) {
        // Only close what raw HTML opened itself.
        if (m_openCount.value(name) == 0)
            return;
        // The count above proves that a match is on the stack, so this search needs no lower
        // bound.
        qsizetype at = m_open.size() - 1;
        while (m_open[at].name != name)
            --at;
        // Inner elements close first: "<b><i>x</b>" becomes "<b><i>x</i></b>", and a later "</i>"
        // finds a count of zero and is ignored.
        while (m_open.size() > at)
            closeLast(out);
        return;
    }
    if (selfClosing || m_open.size() >= kMaxOpen)
        return;
    static const QStringList tableParts{"table", "thead", "tbody", "tr", "th", "td"};
    const bool kept = !tableParts.contains(name) || tablePartKept(name);
    // Dropped table parts are recorded as well, so that their closers pair with them and not with
    // an outer table that was kept.
    m_open.append({name, kept});
    ++m_openCount[name];
    if (!kept)
        return;
    out += QLatin1Char('<') + name;
    if (name == QLatin1String("a")) {
        // References are decoded before the link is judged and the result is escaped again, so the
        // href written is the one that was tested. A refused link keeps its tag without href.
        const QString href = decodeEntities(attributeValue(attributes, u"href"));
        if (isAllowedLink(href))
            out += QLatin1String(" href=\"") + escape(href.trimmed()) + QLatin1Char('"');
    }
    out += QLatin1Char('>');
}

void HtmlFilter::closeLast(QString &out)
{
    // Needs a non-empty stack; both callers check that.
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
    // An element whose content was being dropped and never closed must not swallow the text fed
    // next. The Markdown table flag is left as set.
    m_dropUntil.clear();
}
