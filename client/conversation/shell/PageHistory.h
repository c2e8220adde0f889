#pragma once

#include "records/Channel.h"

#include <QList>
#include <QString>
#include <QVariantList>

// Recently visited pages and channels, newest first, one entry per URL.
class PageHistory {
public:
    static constexpr int Limit = 20;

    struct Entry {
        QString url;
        QString label; // page: catalogue key after "common."; channel: its name then
        QString type;  // "page" or the channel's type
        qint64 visitedAt = 0;
        bool operator==(const Entry &) const = default;
    };

    // Records a visit of `path`; false when the path records nothing.
    bool record(const QString &path, const ChannelList &channels, qint64 nowMs);
    const QList<Entry> &entries() const { return m_entries; }
    // For the menu: {url, type, icon, text} with page labels looked up.
    QVariantList menuEntries() const;

private:
    QList<Entry> m_entries;
};
