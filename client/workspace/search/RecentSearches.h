#pragma once

#include <QString>
#include <QStringList>

class LocalStorage;

// The last search texts, most recent first, without duplicates, kept in the
// interface's local storage as a JSON array of strings.
class RecentSearches {
public:
    static inline const QString StorageKey = QStringLiteral("elvent_recent_searches");
    static constexpr int Limit = 5;

    // A missing storage keeps nothing and reads empty.
    explicit RecentSearches(LocalStorage *storage) : m_storage(storage) {}

    QStringList read() const;
    // Puts `text` first (removing an equal entry) and keeps the first five.
    QStringList record(const QString &text);
    void clear();

    // Unreadable or malformed values read as an empty list; entries that are
    // not strings are skipped.
    static QStringList parse(const QString &stored);
    static QStringList withRecorded(QStringList list, const QString &text);

private:
    LocalStorage *m_storage;
};
