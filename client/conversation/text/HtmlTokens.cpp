/*
 * Holds the element classes, the attribute lookup and the character reference decoding that go
 * with the tokenizer. The functions keep no state between calls. Attribute values come back with
 * their references still encoded, so a caller that judges a value has to pass it through
 * decodeEntities() first. Names given to the two class tests must already be lower case, as the
 * tokenizer delivers them.
 */
#include "HtmlTokens.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace HtmlTokens {

bool isVoid(const QString &name)
{
    static const QStringList names{"br",  "hr",   "img",  "input",  "meta",  "link",  "wbr",   "col",
                                   "area", "base", "source", "track", "param", "embed", "keygen"};
    return names.contains(name);
}

bool dropsContent(const QString &name)
{
    static const QStringList names{"script", "style",  "iframe", "object", "noscript", "template", "textarea",
                                   "title",  "select", "svg",    "math",   "noembed",  "xmp",      "frameset",
                                   "head",   "option", "canvas", "video",  "audio",    "map"};
    return names.contains(name);
}

// Group 1 is the name; groups 2, 3 and 4 hold a double-quoted, single-quoted or bare value. The
// first attribute of that name decides, even when it has no value and the result is empty.
QString attribute(QStringView attributes, QStringView name)
{
    static const QRegularExpression attr(
        QStringLiteral(R"re(([^\s"'>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?)re"));
    for (const auto &m : attr.globalMatch(attributes)) {
        if (m.capturedView(1).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (int g = 2; g <= 4; ++g) {
            // A group that took no part starts at -1, while an empty quoted value has a real
            // position and is returned as empty.
            if (m.capturedStart(g) >= 0)
                return m.captured(g);
        }
        return {};
    }
    return {};
}

namespace {

char32_t named(QStringView body)
{
    static const struct {
        const char16_t *name;
        char32_t code;
    } refs[] = {{u"amp", u'&'},     {u"lt", u'<'},  {u"gt", u'>'},  {u"quot", u'"'},    {u"apos", u'\''},
                {u"nbsp", 0xA0},    {u"colon", u':'}, {u"Tab", u'\t'}, {u"NewLine", u'\n'}};
    for (const auto &r : refs)
        if (body == QStringView(r.name))
            return r.code;
    return 0;
}

// The digit's value in base 10 or 16, or -1.
int digit(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// Output is never scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
QString decodeEntities(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        char32_t code = 0;
        if (end < n && text[end] == u'#') {
            // Any number of digits, leading zeros included, as a browser reads them.
            const bool hex = end + 1 < n && (text[end + 1] == u'x' || text[end + 1] == u'X');
            end += hex ? 2 : 1;
            const qsizetype digitsFrom = end;
            quint64 value = 0;
            // The cap, one past the last code point, keeps long digit runs from overflowing and is
            // rejected below. For "&#x41;" the value goes 4, then 4 * 16 + 1 = 65, which is "A".
            for (int d; end < n && (d = digit(text[end], hex)) >= 0; ++end)
                value = std::min<quint64>(value * (hex ? 16 : 10) + quint64(d), 0x110000);
            if (end > digitsFrom)
                code = char32_t(value);
        } else {
            // Takes at most 10 ASCII letters, and the whole run must be a known name: "&ampx"
            // stays as written, while "&amp1" gives "&1".
            while (end < n && end - i <= 10 && text[end].unicode() < 128 && text[end].isLetter())
                ++end;
            code = named(text.mid(i + 1, end - i - 1));
        }
        // Zero, surrogates and values past the range name no character. Only the "&" is copied
        // here; the loop then copies the rest as plain text.
        if (code == 0 || code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF)) {
            out += c;
            ++i;
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        // The semicolon is optional, and is swallowed when present.
        i = end < n && text[end] == u';' ? end + 1 : end;
    }
    return out;
}

} // namespace HtmlTokens
