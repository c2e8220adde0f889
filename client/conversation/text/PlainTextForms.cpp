/*
 * Derives plain strings from message text in up to two passes: each mention token is swapped for
 * its label, then marks are dropped and white space is squeezed. Tokens go first because the
 * notification pass drops the very brackets and parentheses a token is written with. No state is
 * kept between calls.
 */
#include "PlainTextForms.h"

#include "MentionToken.h"

namespace {

enum class TokenAs { Label, AtLabel, PrefixLabel };

QString replaceTokens(const QString &text, TokenAs as)
{
    const auto tokens = MentionTokens::find(text);
    if (tokens.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (const MentionToken &t : tokens) {
        // Copies the gap since the last token, so the tokens must come in text order and not
        // overlap.
        out += QStringView(text).mid(at, t.start - at);
        if (as == TokenAs::AtLabel)
            out += QLatin1Char('@');
        else if (as == TokenAs::PrefixLabel)
            out += t.prefix;
        out += t.label;
        at = t.start + t.length;
    }
    out += QStringView(text).mid(at);
    return out;
}

// Drops the given characters and collapses white space runs to one space.
QString strip(const QString &text, QStringView drop)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (QChar c : text) {
        if (drop.contains(c))
            continue;
        if (c.isSpace()) {
            space = true;
            continue;
        }
        // A space is written only once a kept character follows, so none leads or trails, and a
        // dropped mark between two spaces leaves one: "a * b" gives "a b".
        if (space && !out.isEmpty())
            out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    return out;
}

// Cuts at n UTF-16 units without splitting a surrogate pair.
QString leftChars(const QString &text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    // With n = 120 and a high surrogate at index 119, the cut moves to 119 and the whole pair
    // goes.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

namespace PlainTextForms {

QString channelPreview(const QString &text)
{
    const QString flat = strip(replaceTokens(text, TokenAs::Label), u"*_~`#>");
    if (flat.size() <= 80)
        return flat;
    return leftChars(flat, 79) + QChar(0x2026);
}

QString notificationBody(const QString &text)
{
    return leftChars(strip(replaceTokens(text, TokenAs::AtLabel), u"*_~`#>[]()"), 120);
}

bool mentionsUser(const QString &text, const QString &userId)
{
    if (userId.isEmpty())
        return false;
    // The closing parenthesis keeps id "12" from matching "](123)".
    return text.contains(QLatin1String("](") + userId + QLatin1Char(')'));
}

QString narrativeForm(const QString &text)
{
    return replaceTokens(text, TokenAs::PrefixLabel);
}

QString labelForm(const QString &text)
{
    return replaceTokens(text, TokenAs::Label);
}

} // namespace PlainTextForms
