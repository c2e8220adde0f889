#pragma once

#include <QString>
#include <QStringView>
#include <compare>
#include <limits>

namespace IsoTime {
constexpr qint64 Invalid = std::numeric_limits<qint64>::min();
// Milliseconds since the epoch of an ISO 8601 date-time text ("2026-01-02T03:04:05.678Z",
// offsets "+01:00", any number of fraction digits). Invalid when unreadable.
qint64 parseMs(QStringView text);
// The current time as the server writes it (UTC, milliseconds, "Z").
QString nowText();
} // namespace IsoTime

// A moment the server wrote as an ISO 8601 text, read once: the text stays as
// given (it goes back to the server and into storage unchanged) beside its
// milliseconds since the epoch, which every comparison and every drawn time
// uses. Assigning a text reads it again.
class Instant {
public:
    Instant() = default;
    Instant(const QString &text) : m_text(text), m_ms(text.isEmpty() ? IsoTime::Invalid : IsoTime::parseMs(text)) {}
    Instant &operator=(const QString &text) { return *this = Instant(text); }
    // The moment `ms` as the server writes it (UTC, milliseconds, "Z").
    static Instant fromMs(qint64 ms);

    const QString &text() const { return m_text; }
    operator const QString &() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // IsoTime::Invalid when the text is empty or unreadable.
    qint64 ms() const { return m_ms; }
    bool isValid() const { return m_ms != IsoTime::Invalid; }

    bool operator==(const Instant &o) const { return m_text == o.m_text; }
    // By time; unreadable texts come first.
    std::weak_ordering operator<=>(const Instant &o) const { return m_ms <=> o.m_ms; }

private:
    QString m_text;
    qint64 m_ms = IsoTime::Invalid;
};
