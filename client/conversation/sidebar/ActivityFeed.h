#pragma once

#include "models/DiffListModel.h"
#include "records/Activity.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <functional>

struct ActivityItemTraits {
    static QString key(const ActivityItem &i) { return i.id; }
    static bool same(const ActivityItem &a, const ActivityItem &b) { return a == b; }
};

// The user's mentions and reactions, asked again when the section shows and
// each time the window comes forward. Until the first answer it is loading;
// a failure keeps what is shown.
class ActivityFeed : public DiffListModel<ActivityItem, ActivityItemTraits> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the shell")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // True while the activity section is shown.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    using Fetch = std::function<QCoro::Task<QList<ActivityItem>>(int limit)>;
    static constexpr int Limit = 50;

    enum Role {
        IdRole = Qt::UserRole + 1,
        IsMentionRole,
        EmojiRole,
        ActorRole,
        ActionRole,
        ChannelIdRole,
        ChannelNameRole,
        PreviewRole,
        TimeRole,
        DayLabelRole,
        ShowDayRole,
    };

    explicit ActivityFeed(QObject *parent = nullptr);
    void setFetch(Fetch fetch);
    // Pins "now" for day labels (tests).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    bool loaded() const { return m_loaded; }
    int count() const { return int(m_items.size()); }
    bool active() const { return m_active; }
    void setActive(bool active);

    Q_INVOKABLE void refresh();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void loadedChanged();
    void countChanged();
    void activeChanged();

private:
    QCoro::Task<void> load();
    QString dayOf(int row) const;
    Fetch m_fetch;
    std::function<QDateTime()> m_now;
    quint64 m_generation = 0;
    bool m_loaded = false;
    bool m_active = false;
};
