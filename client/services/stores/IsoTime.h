#pragma once

#include <QString>
#include <QStringView>
#include <limits>

namespace IsoTime {
constexpr qint64 Invalid = std::numeric_limits<qint64>::min();
// Milliseconds since the epoch of an ISO 8601 date-time text ("2026-01-02T03:04:05.678Z",
// offsets "+01:00", any number of fraction digits). Invalid when unreadable.
qint64 parseMs(QStringView text);
// The current time as the server writes it (UTC, milliseconds, "Z").
QString nowText();
} // namespace IsoTime
