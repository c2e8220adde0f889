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

// A plain form of a text's beginning long enough to give `want` characters:
// the source is read in growing prefixes, so a long message costs what its
// first few kilobytes cost.
template <typename Form>
QString formOfBeginning(const QString &text, qsizetype want, Form &&form)
{
    for (qsizetype take = 1024;; take *= 4) {
        if (take >= text.size())
            return form(text);
        QString out = form(text.left(PlainTextForms::safeCut(text, take)));
        if (out.size() > want)
            return out;
    }
}

} // namespace

namespace PlainTextForms {

QString channelPreview(const QString &text)
{
    const QString flat = formOfBeginning(text, 80, [](const QString &part) {
        return strip(replaceTokens(part, TokenAs::Label), u"*_~`#>");
    });
    if (flat.size() <= 80)
        return flat;
    return leftChars(flat, 79) + QChar(0x2026);
}

QString notificationBody(const QString &text)
{
    return leftChars(formOfBeginning(text, 120,
                                     [](const QString &part) {
                                         return strip(replaceTokens(part, TokenAs::AtLabel), u"*_~`#>[]()");
                                     }),
                     120);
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

bool joinsPrevious(QStringView text, qsizetype at)
{
    const QChar c = text[at];
    return c.isLowSurrogate() || c.isMark() || c.unicode() == 0x200D || (at > 0 && text[at - 1].unicode() == 0x200D);
}

qsizetype safeCut(QStringView text, qsizetype n)
{
    if (n >= text.size())
        return text.size();
    if (n <= 0)
        return 0;
    // A character with its marks and joined parts stays whole; a run of
    // them past a few dozen is cut anyway (it is no character anyone reads).
    for (int guard = 0; n > 0 && guard < 32 && joinsPrevious(text, n); ++guard)
        --n;
    if (n > 0 && text[n].isLowSurrogate() && text[n - 1].isHighSurrogate())
        --n;
    // A token that spans the cut is left out whole. A label holds no "]",
    // so no token can start inside another: the tokens found around the cut
    // are the text's own.
    constexpr qsizetype kReach = 512;
    const qsizetype from = qMax<qsizetype>(0, n - kReach);
    const QStringView around = text.mid(from, qMin(text.size(), n + kReach) - from);
    for (const MentionToken &t : MentionTokens::find(around)) {
        const qsizetype start = from + t.start;
        if (start < n && start + t.length > n)
            return start;
    }
    return n;
}

QString bounded(const QString &text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    return text.left(safeCut(text, n - 1)) + QChar(0x2026);
}

} // namespace PlainTextForms
