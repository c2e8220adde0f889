/*
 * Replaces typed emoticons by emoji, one table entry at a time over the whole text. Each pass
 * reads the result of the one before, which is why the order of the table decides between
 * overlapping forms.
 */
#include "Emoticons.h"

#include <array>

namespace {

struct Emoticon
{
    const char16_t *text;
    const char16_t *emoji;
};

// Order matters: longer forms come before the forms they contain.
constexpr std::array<Emoticon, 23> kTable{{
    {u"<3", u"\u2764\uFE0F"},
    {u">:(", u"\U0001F620"},
    {u":'(", u"\U0001F622"},
    {u":-D", u"\U0001F600"},
    {u":D", u"\U0001F600"},
    {u"xD", u"\U0001F606"},
    {u"XD", u"\U0001F606"},
    {u":-)", u"\U0001F642"},
    {u":)", u"\U0001F642"},
    {u":-(", u"\U0001F641"},
    {u":(", u"\U0001F641"},
    {u";-)", u"\U0001F609"},
    {u";)", u"\U0001F609"},
    {u":-P", u"\U0001F61B"},
    {u":P", u"\U0001F61B"},
    {u":p", u"\U0001F61B"},
    {u":-O", u"\U0001F62E"},
    {u":O", u"\U0001F62E"},
    {u":o", u"\U0001F62E"},
    {u":-/", u"\U0001F615"},
    {u":/", u"\U0001F615"},
    {u":|", u"\U0001F610"},
    {u":*", u"\U0001F618"},
}};

bool endsOk(QChar c)
{
    // A colon or semicolon counts as an ending too, so in ":):)" the first pair is replaced; the
    // second stays, because a parenthesis precedes it.
    return c.isSpace() || QStringView(u".,!?;:)]}\"'").contains(c);
}

} // namespace

namespace Emoticons {

QString replace(const QString &text)
{
    // Each table entry contains one of these five texts. A new entry without any of them would be
    // skipped here unless this test is extended.
    if (!text.contains(u':') && !text.contains(u';') && !text.contains(u'<') && !text.contains(u"xD")
        && !text.contains(u"XD"))
        return text;
    QString out = text;
    for (const Emoticon &e : kTable) {
        const QStringView pattern(e.text);
        const QStringView emoji(e.emoji);
        qsizetype from = out.indexOf(pattern);
        if (from < 0)
            continue;
        // Built anew per emoticon so that many hits stay linear.
        QString next;
        // Each emoji takes two UTF-16 units and no pattern is shorter, so the result never
        // outgrows this reservation.
        next.reserve(out.size());
        qsizetype copied = 0;
        for (; from >= 0; from = out.indexOf(pattern, from)) {
            const qsizetype end = from + pattern.size();
            const bool before = from == 0 || out.at(from - 1).isSpace();
            const bool after = end == out.size() || endsOk(out.at(end));
            if (before && after) {
                next += QStringView(out).mid(copied, from - copied);
                next += emoji;
                copied = end;
                from = end;
            } else {
                from += 1;
            }
        }
        next += QStringView(out).mid(copied);
        out = std::move(next);
    }
    return out;
}

} // namespace Emoticons
