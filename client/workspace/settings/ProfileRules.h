#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

// The small rules of the profile, status and settings views.
namespace ProfileRules {

inline constexpr int StatusTextMax = 100;

// The eight custom-status emoji, in the order the editor shows them.
QStringList statusEmojis();
// A status may be saved with an emoji, a text or both.
bool canSaveStatus(const QString &emoji, const QString &text);
// Avatar initials: first letters of first and last name, else of the display
// name, else "?"; upper-cased.
QString initials(const QString &firstName, const QString &lastName, const QString &displayName);
// A name column: the value, or "—" when empty.
QString nameOrDash(const QString &value);

// The digest intervals offered, as {value, label}. A held value outside the
// four is offered too, first, so the drop-down never shows a wrong choice.
QVariantList digestIntervalChoices(int held);
// Label of one interval in minutes.
QString digestIntervalLabel(int minutes);

// A time field's value, or its default when empty.
QString timeOrDefault(const QString &value, const QString &fallback);
// A time of day as the settings hold it: "HH:MM", hours 00-23, minutes 00-59.
bool isTimeOfDay(const QString &text);
// The local desktop-notification switch: only the text "false" means off.
bool desktopSwitchOn(const std::optional<QString> &stored);

} // namespace ProfileRules
