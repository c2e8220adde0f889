#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>

// Changes a person made ahead of the server, by key. What a view shows for a
// key is the server's last known value, unless a change of that key is still
// waiting for its answer: then the latest such change.
//
// Several changes of one key may be under way at once and their answers may
// come back in any order. An answer never undoes a later change: once the
// answer to a change has been taken, the earlier changes of that key are
// superseded, and their answers are ignored.
class PendingChanges {
public:
    // A new change of `key`; returns its ticket for the answer.
    quint64 press(const QString &key, const QVariant &wanted)
    {
        Entry &e = m_entries[key];
        const quint64 ticket = ++m_next;
        e.pending.emplace(ticket, wanted);
        return ticket;
    }

    // The server took change `ticket`. True when its answer is the newest
    // known state of the key (the caller then records it as the server's);
    // false when a later change was answered already.
    bool accept(const QString &key, quint64 ticket)
    {
        Entry &e = m_entries[key];
        e.pending.erase(ticket);
        if (ticket < e.answered)
            return false;
        e.answered = ticket;
        e.pending.erase(e.pending.begin(), e.pending.lower_bound(ticket));
        return true;
    }

    // The server refused change `ticket`: the key shows what it showed before
    // that change, unless a later change of it is still under way.
    void refuse(const QString &key, quint64 ticket)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        it->pending.erase(ticket);
    }

    // The person's latest change of `key` still waiting for its answer.
    std::optional<QVariant> pending(const QString &key) const
    {
        const auto it = m_entries.constFind(key);
        if (it == m_entries.cend() || it->pending.empty())
            return std::nullopt;
        return it->pending.rbegin()->second;
    }

    // The value to show: the pending change, or the server's value.
    QVariant shown(const QString &key, const QVariant &server) const { return pending(key).value_or(server); }

    bool busy() const
    {
        for (const Entry &e : m_entries)
            if (!e.pending.empty())
                return true;
        return false;
    }

private:
    struct Entry {
        std::map<quint64, QVariant> pending;
        quint64 answered = 0;
    };
    QHash<QString, Entry> m_entries;
    quint64 m_next = 0;
};
