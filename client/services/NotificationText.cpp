/*
 * Both cleaners filter text one UTF-16 unit at a time through the same direction-control test; the
 * title path then strips tags and collapses spaces.
 */
#include "NotificationText.h"

#include <QRegularExpression>

bool NotificationText::isDirectionControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F
        || u == 0x061C;
}

QString NotificationText::plainLine(const QString &text)
{
    // A letter must follow the bracket, so "1 < 2" stays.
    static const QRegularExpression tag(QStringLiteral(R"(<\s*/?\s*[A-Za-z][^<>]*>)"));
    static const QRegularExpression spaces(QStringLiteral(R"(\s+)"));
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        // Dropped before the tag match: a control between "<" and "b" would defeat the pattern.
        if (isDirectionControl(c))
            continue;
        const bool breaks = c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
        line.append(breaks ? QChar(u' ') : c);
    }
    line.remove(tag);
    // Runs after tag removal, so "a <b> c" ends as "a c" with one space.
    line.replace(spaces, QStringLiteral(" "));
    return line.trimmed();
}

QString NotificationText::withoutDirectionControls(const QString &text)
{
    QString out = text;
    out.removeIf([](QChar c) { return isDirectionControl(c); });
    return out;
}
