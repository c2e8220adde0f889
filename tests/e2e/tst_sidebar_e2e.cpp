// The sidebar against the dev instance over real sockets: after sign-in it
// lists the seed's channels with their counts; when another member posts,
// that channel's row changes and no other row is touched.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "DevInstance.h"
#include "SignedInClient.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "SidebarModel.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Checks the sidebar model against both the instance's own list of channels and the client's chat
// store. Data flows from the server into the stores and from there into the row models, so the
// test waits on the stores or row counts and then reads the rows. Signal spies placed just before
// another member's post record which rows are announced as changed.
class TestSidebarE2e : public QObject {
    Q_OBJECT
private:
    DevInstance m_dev;
    QString m_base;
    QString m_token;
    QString m_demoUser;

    // The row of a channel in whichever group holds it (favourites aside).
    static QPair<ChannelRowsModel *, int> rowOf(SidebarModel &s, const QString &id)
    {
        // Favourites are left out because a channel listed there also has a row in one of these
        // four groups.
        for (ChannelRowsModel *m : {s.channels(), s.projects(), s.missions(), s.dms()})
            for (int i = 0; i < m->rowCount(); ++i)
                if (m->index(i).data(ChannelRowsModel::ChannelIdRole).toString() == id)
                    return {m, i};
        // A null model stands for "not listed", so callers test the first member before using the
        // row.
        return {nullptr, -1};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        m_base = m_dev.baseUrl();
        m_demoUser = m_dev.demoUserId();
        m_token = m_dev.signIn().access;
        QVERIFY(!m_token.isEmpty());
    }

    void unreadPillFollowsAnotherMembersPost()
    {
        SignedInClient client(m_base, m_token, m_dev.network());
        SidebarModel sidebar;
        // Connected before the client starts, so the rows have to appear through the stores'
        // changes. The sidebar is declared after the client and therefore destroyed before the
        // stores it uses.
        sidebar.setStores(&client.chat, &client.presence);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);

        // Every channel the demo user belongs to is listed once in its group.
        QStringList seeded;
        for (const QJsonValue &v : m_dev.call("GET", "/__test/state").value("channels").toArray()) {
            const QJsonObject c = v.toObject();
            // Archived channels and those the user has not joined are not expected in the sidebar.
            if (c.value("member").toBool() && !c.value("archived").toBool())
                seeded << c.value("id").toString();
        }
        // Keeps the comparison below from passing on an empty list, where zero rows would equal
        // zero channels.
        QVERIFY(seeded.size() > 3);
        QTRY_VERIFY_WITH_TIMEOUT(sidebar.channels()->rowCount() + sidebar.projects()->rowCount()
                                         + sidebar.missions()->rowCount() + sidebar.dms()->rowCount()
                                     == seeded.size(),
                                 10000);
        // Together with the equal totals this rules out duplicates: with 8 ids and 8 rows, finding
        // all the ids leaves no row over for a second copy.
        for (const QString &id : seeded)
            QVERIFY2(rowOf(sidebar, id).first, qPrintable(id));
        // Counts arrived with the channels: the unread row adds them all up.
        QTRY_VERIFY_WITH_TIMEOUT(!client.chat.unreadCounts().isEmpty(), 10000);
        QCOMPARE(sidebar.totalUnread(), client.chat.totalUnreadCount());

        const QString channelId = m_dev.channelOfType("public").value("id").toString();
        QVERIFY(!channelId.isEmpty());
        // The row number is used again after the post, so it relies on the channel keeping its
        // place in the list.
        const auto [model, row] = rowOf(sidebar, channelId);
        QVERIFY(model);
        const int before = client.chat.unreadCount(channelId);

        // Created once loading is done, so that start-up signals are not counted. Each model adds
        // four spies in a fixed order: changed, reset, inserted, removed. The loop below depends
        // on that order.
        QList<QSignalSpy *> spies;
        for (ChannelRowsModel *m : {sidebar.favorites(), sidebar.channels(), sidebar.projects(), sidebar.missions(),
                                    sidebar.dms()})
            spies << new QSignalSpy(m, &QAbstractItemModel::dataChanged) << new QSignalSpy(m, &QAbstractItemModel::modelReset)
                  << new QSignalSpy(m, &QAbstractItemModel::rowsInserted) << new QSignalSpy(m, &QAbstractItemModel::rowsRemoved);

        QVERIFY(m_dev.control("messages", {{"channel_id", channelId}, {"sender_id", m_dev.otherUser()}, {"content", "Du nouveau"}}));
        // The wait is on the store, and the row is read straight after it, so the model has to
        // follow the store without delay.
        QTRY_COMPARE_WITH_TIMEOUT(client.chat.unreadCount(channelId), before + 1, 5000);
        // The pill stops at nine: 8 unread before the post gives "9", and 9 before it gives "9+".
        const QString expected = before + 1 > 9 ? QStringLiteral("9+") : QString::number(before + 1);
        QCOMPARE(model->index(row).data(ChannelRowsModel::UnreadPillRole).toString(), expected);

        // Only that channel's row was announced (in each group that lists it).
        QSet<QString> touched;
        int structural = 0;
        // Steps from model to model, four spies at a time: 0 is the favourites' changed spy, 4 the
        // channels' one, up to 16 for direct messages.
        for (int i = 0; i < spies.size(); i += 4) {
            for (const auto &args : *spies.at(i)) {
                const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
                // The announced range includes both ends, so rows 2 to 2 add one id, while a model
                // that announces its whole list adds the other channels too and fails the
                // comparison.
                for (int r = from.row(); r <= to.row(); ++r)
                    touched.insert(from.model()->index(r, 0).data(ChannelRowsModel::ChannelIdRole).toString());
            }
            structural += spies.at(i + 1)->count() + spies.at(i + 2)->count() + spies.at(i + 3)->count();
        }
        // Freed before the last two checks, because a failing QCOMPARE returns from the function
        // at once.
        qDeleteAll(spies);
        // Being a set, it holds one id even when the channel is announced both in its group and
        // among the favourites.
        QCOMPARE(touched, QSet<QString>{channelId});
        // Rebuilding a list or taking a row out and putting it back would show the right pill too,
        // but counts here.
        QCOMPARE(structural, 0);
    }
};

QTEST_MAIN(TestSidebarE2e)
#include "tst_sidebar_e2e.moc"
