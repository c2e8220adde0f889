#pragma once

#include <QString>

// Texts of a desktop notification come from other people (names, messages):
// they must not steer how the notification looks.
namespace NotificationText {
// Explicit direction controls (embeddings, overrides, isolates, marks): they
// can turn "gpj.exe" into what reads as "exe.jpg".
bool isDirectionControl(QChar c);
// A title as one plain line: control characters and line or paragraph
// separators become spaces, direction controls and anything written as a
// markup tag ("<b>", "</i>", "<img ...>") are removed, runs of spaces are one
// space, and the ends are trimmed.
QString plainLine(const QString &text);
// A body with its direction controls removed (the rest is left to the
// notifier, which escapes it for services that read markup).
QString withoutDirectionControls(const QString &text);
} // namespace NotificationText
