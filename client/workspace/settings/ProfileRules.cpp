/*
 * Small stateless functions that turn held profile and digest values into what is displayed, and
 * check typed ones. The interval choices take their labels from the same function that names a
 * single interval, so both use the same wording.
 */
#include "ProfileRules.h"

#include "TextCatalogue.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace ProfileRules {

QStringList statusEmojis()
{
    return {u"😊"_s, u"📅"_s, u"🏠"_s, u"🚗"_s, u"🤒"_s, u"🎉"_s, u"💻"_s, u"☕"_s};
}

bool canSaveStatus(const QString &emoji, const QString &text)
{
    return !emoji.isEmpty() || !text.isEmpty();
}

static QString firstUpper(const QString &s)
{
    if (s.isEmpty())
        return {};
    // Keep a surrogate pair whole.
    const int n = s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1;
    return s.left(n).toUpper();
}

QString initials(const QString &firstName, const QString &lastName, const QString &displayName)
{
    QString out = firstUpper(firstName) + firstUpper(lastName);
    // The display name counts only when both names are empty: a first name "ann" alone gives "A".
    if (out.isEmpty())
        out = firstUpper(displayName);
    return out.isEmpty() ? u"?"_s : out;
}

QString nameOrDash(const QString &value)
{
    return value.isEmpty() ? u"—"_s : value;
}

QString digestIntervalLabel(int minutes)
{
    switch (minutes) {
    case 15: return TextCatalogue::text(u"common.settingsPage.every15min"_s);
    case 30: return TextCatalogue::text(u"common.settingsPage.every30min"_s);
    case 60: return TextCatalogue::text(u"common.settingsPage.every1h"_s);
    case 240: return TextCatalogue::text(u"common.settingsPage.every4h"_s);
    default: break;
    }
    // 120 reads as 2 hours, 90 as 90 minutes. Zero also divides by 60, so the first test keeps it
    // out of the hours form.
    if (minutes > 0 && minutes % 60 == 0)
        return TextCatalogue::text(u"workspaceSettings.everyHours"_s, {{u"count"_s, minutes / 60}});
    return TextCatalogue::text(u"workspaceSettings.everyMinutes"_s, {{u"count"_s, minutes}});
}

QVariantList digestIntervalChoices(int held)
{
    static const int offered[] = {15, 30, 60, 240};
    QVariantList out;
    // A held interval outside the offered ones is put first so that it can still be shown as
    // selected: 45 gives 45, 15, 30, 60, 240, while 30 gives just the four.
    if (held > 0 && std::find(std::begin(offered), std::end(offered), held) == std::end(offered))
        out.append(QVariantMap{{u"value"_s, held}, {u"label"_s, digestIntervalLabel(held)}});
    for (int v : offered)
        out.append(QVariantMap{{u"value"_s, v}, {u"label"_s, digestIntervalLabel(v)}});
    return out;
}

QString timeOrDefault(const QString &value, const QString &fallback)
{
    // Only the test trims; a value that is kept comes back with its spaces.
    return value.trimmed().isEmpty() ? fallback : value;
}

bool isTimeOfDay(const QString &text)
{
    if (text.size() != 5 || text.at(2) != u':')
        return false;
    bool hoursOk = false, minutesOk = false;
    const int hours = text.left(2).toInt(&hoursOk);
    const int minutes = text.mid(3).toInt(&minutesOk);
    // toInt() accepts a sign, so "+9:30" would pass as 9 hours without this check of both
    // characters. "23:59" passes, "24:00" fails on the range.
    const auto digits = [&text](int i) { return text.at(i).isDigit() && text.at(i + 1).isDigit(); };
    return hoursOk && minutesOk && digits(0) && digits(3) && hours < 24 && minutes < 60;
}

bool desktopSwitchOn(const std::optional<QString> &stored)
{
    // A value never stored means on, and so does any text other than exactly "false".
    return !stored || *stored != "false"_L1;
}

} // namespace ProfileRules
