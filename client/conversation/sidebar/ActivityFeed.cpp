/*
 * Keeps a list of the newest activity answer and turns each item into display values on demand. A
 * refresh reaches load(), which awaits the fetch function and passes the items to applyList.
 * Refreshes start from activation, a new fetch function while active, the application becoming
 * active, or a direct call. m_generation numbers the requests, so an answer overtaken by a later
 * one is dropped.
 */
#include "ActivityFeed.h"

#include "Guarded.h"

#include "SidebarRules.h"
#include "TextCatalogue.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>

ActivityFeed::ActivityFeed(QObject *parent) : DiffListModel(parent), m_now(&QDateTime::currentDateTime)
{
    // Moves and data changes are left out because they do not alter the number of rows.
    connect(this, &QAbstractItemModel::rowsInserted, this, &ActivityFeed::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ActivityFeed::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ActivityFeed::countChanged);
    // The window coming forward asks again while the section is shown.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_active)
                refresh();
        });
}

void ActivityFeed::setFetch(Fetch fetch)
{
    m_fetch = std::move(fetch);
    // Raising the number drops an answer still on its way from the previous function, even when no
    // new request follows because the section is inactive.
    ++m_generation;
    if (m_active)
        refresh();
}

void ActivityFeed::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (m_active)
        refresh();
}

void ActivityFeed::refresh()
{
    if (m_fetch)
        load();
}

QCoro::Task<void> ActivityFeed::load()
{
    // With two requests numbered 1 and 2, the answer to 1 finds m_generation at 2 and is ignored,
    // whichever arrives first.
    const quint64 generation = ++m_generation;
    QList<ActivityItem> items;
    bool ok = true;
    try {
        // The call sits inside the try, so an exception thrown before the task is returned is
        // handled like one from the await.
        auto fetching = m_fetch(Limit);
        items = co_await guarded(this, std::move(fetching));
    } catch (const std::exception &e) {
        ok = false;
        qWarning().noquote() << "[API] activity list failed:" << e.what();
    }
    // A newer request: this answer is stale.
    if (generation != m_generation)
        co_return;
    if (ok) {
        applyList(items);
        // Day headers depend on the row before: redraw them all.
        if (!m_items.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_items.size() - 1)),
                                     {DayLabelRole, ShowDayRole});
    }
    // Reached after a failure too, so the first answer ends the loading state either way, with its
    // rows already in place when the signal goes out.
    if (!m_loaded) {
        m_loaded = true;
        Q_EMIT loadedChanged();
    }
}

QString ActivityFeed::dayOf(int row) const
{
    const QDateTime at = QDateTime::fromString(m_items.at(row).createdAt, Qt::ISODateWithMs);
    if (!at.isValid())
        return {};
    // Both dates are local, so the day changes at the user's midnight and not at UTC's.
    return SidebarRules::dayLabel(at.toLocalTime().date(), m_now().date());
}

QVariant ActivityFeed::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const ActivityItem &i = m_items.at(index.row());
    switch (role) {
    case IdRole:
        return i.id;
    case IsMentionRole:
        return i.isMention();
    case EmojiRole:
        return i.emoji.isEmpty() ? QStringLiteral("👍") : i.emoji;
    case ActorRole:
        return i.actorName.isEmpty() ? QStringLiteral("?") : i.actorName;
    case ActionRole:
        return QString(u' '
                       + TextCatalogue::text(i.isMention() ? QStringLiteral("common.activityMentioned")
                                                           : QStringLiteral("common.activityReacted")));
    case ChannelIdRole:
        return i.channelId;
    case ChannelNameRole:
        return i.channelName;
    case PreviewRole:
        return i.preview;
    case TimeRole: {
        const QDateTime at = QDateTime::fromString(i.createdAt, Qt::ISODateWithMs);
        return at.isValid() ? at.toLocalTime().time().toString(QStringLiteral("HH:mm")) : QString();
    }
    case DayLabelRole:
        return dayOf(index.row());
    case ShowDayRole:
        // The row 0 test comes first and keeps dayOf from being asked for row -1. For labels A, A,
        // B the result is true, false, true.
        return index.row() == 0 || dayOf(index.row()) != dayOf(index.row() - 1);
    }
    return {};
}

QHash<int, QByteArray> ActivityFeed::roleNames() const
{
    return {{IdRole, "itemId"},           {IsMentionRole, "isMention"}, {EmojiRole, "emoji"},
            {ActorRole, "actor"},         {ActionRole, "actionText"},       {ChannelIdRole, "channelId"},
            {ChannelNameRole, "channelName"}, {PreviewRole, "preview"}, {TimeRole, "time"},
            {DayLabelRole, "dayLabel"},   {ShowDayRole, "showDay"}};
}
