#pragma once

#include "ChannelRowsModel.h"
#include "SectionState.h"
#include "SidebarModel.h"
#include "SidebarRules.h"
#include "models/DiffListModel.h"

#include <QPointer>
#include <QQmlEngine>

// One row of the home section, whatever it draws.
struct HomeRow {
    enum Kind { NowHeading, Now, Unread, Drafts, Directory, Header, Empty, Channel };
    Kind kind = Channel;
    QString group;               // header, empty and channel rows
    SidebarRow channel;          // channel rows
    SidebarRules::NowItem now;   // "now" rows
    bool operator==(const HomeRow &) const = default;
};

struct HomeRowTraits {
    static QString key(const HomeRow &r)
    {
        return QString::number(r.kind) + u':' + r.group + u':' + (r.kind == HomeRow::Now ? r.now.kind + r.now.channelId : r.channel.channelId);
    }
    static bool same(const HomeRow &a, const HomeRow &b) { return a == b; }
};

// The home section as one flat list for one virtualised view: the "now"
// block, the top rows, then each group's header and, when it is expanded,
// its rows. It follows the group models and the groups' collapsed states and
// announces the difference by rows, so a view creates only what it shows.
class HomeRowsModel : public DiffListModel<HomeRow, HomeRowTraits> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SidebarModel *sidebar READ sidebar WRITE setSidebar NOTIFY sidebarChanged)
public:
    enum Role {
        RowKindRole = Qt::UserRole + 100,
        GroupKeyRole,
        SectionStateRole,
        NowKindRole,
        ItemTitleRole,
        ItemSubtitleRole,
    };
    // The groups in the order they are listed.
    static const QStringList &groupKeys();

    explicit HomeRowsModel(QObject *parent = nullptr);

    SidebarModel *sidebar() const { return m_sidebar; }
    // Set once: the groups' collapsed states are read from storage then.
    void setSidebar(SidebarModel *sidebar);
    Q_INVOKABLE SectionState *section(const QString &key) const;
    // ChannelRowsModel::stepFrom over the channel rows shown, in their order.
    Q_INVOKABLE QString channelAfter(const QString &current, int step, bool unreadOnly) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sidebarChanged();
    // After each insert, removal or move, once every view has been told of
    // it: a list view that lays itself out here never sees a batch of them.
    void rowsShifted();

protected:
    void rowsInsertedAt(qsizetype, qsizetype) override { Q_EMIT rowsShifted(); }
    void rowsRemovedAt(qsizetype, qsizetype) override { Q_EMIT rowsShifted(); }

private:
    struct Group {
        QString key;
        ChannelRowsModel *rows = nullptr;
        SectionState *state = nullptr;
        bool hiddenWhenEmpty = false;
        bool emptyRow = false;
    };
    void rebuild();
    void follow(QAbstractItemModel *model);

    QPointer<SidebarModel> m_sidebar;
    QList<Group> m_groups;
    bool m_hasDrafts = false;
};
