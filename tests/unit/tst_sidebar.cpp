// The sidebar's rules (groups, orders, pills, attention, mission dots, the
// "now" block) and its models following the stores row by row.
#include "TestWait.h"
#include "models/ChannelListModel.h"
#include "DraftsModel.h"
#include "HomeRowsModel.h"
#include "LocalStorage.h"
#include "AuthStore.h"
#include "FakeHost.h"
#include "QmlModules.h"
#include "ShellState.h"
#include "ActivityFeed.h"
#include "SidebarModel.h"
#include "SidebarRules.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <memory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QJsonArray>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Builds a Channel through the same JSON path as wire data. The object is taken by value, so the
// defaults stay out of the caller's copy: type "public", and a name equal to the id. That second
// default is why later titles read "3 mentions · b" for the channel with id b.
Channel channel(QJsonObject o)
{
    if (!o.contains("channelType"))
        o.insert("channelType", "public");
    if (!o.contains("name"))
        o.insert("name", o.value("id"));
    return Channel::fromJson(o);
}
// The status sits two levels down, in metadata.mission.tarsel_status. The time is inserted only
// when given, so that a mission without one has no lastMessageAt key instead of an empty string.
Channel mission(const QString &id, const QString &status, const QString &lastAt = QString())
{
    QJsonObject o{{"id", id}, {"channelType", "mission"},
                  {"metadata", QJsonObject{{"mission", QJsonObject{{"tarsel_status", status}}}}}};
    if (!lastAt.isEmpty())
        o.insert("lastMessageAt", lastAt);
    return channel(o);
}
// The home list as "kind group id" lines.
QStringList lines(const HomeRowsModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) {
        const QModelIndex x = m.index(i);
        QStringList parts{x.data(HomeRowsModel::RowKindRole).toString(), x.data(HomeRowsModel::GroupKeyRole).toString(),
                          x.data(ChannelRowsModel::ChannelIdRole).toString()};
        // Rows without a group or a channel give empty parts. Dropping them yields "unread" or
        // "header favorites" with no stray spaces, which keeps the expected lists easy to write.
        parts.removeAll(QString());
        out << parts.join(' ');
    }
    return out;
}
// The channel sidebar in a window, built inside a loader the way the window
// builds its pages, with delegates incubated over frames as in the app.
struct SidebarWindow {
    // Members are destroyed in reverse order, so the stores and the host outlive the shell, engine
    // and window declared after them. Keep that order when adding one, since the shell is given
    // pointers to the stores.
    FakeHost host;
    ChatStore chat;
    PresenceStore presence;
    AuthStore auth;
    ShellState shell;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> object;
    QQuickItem *list = nullptr;
    // Filled only when the root item could not be created. If the window was never exposed, list
    // is null as well but this stays empty, so the failure message is blank in that case.
    QString error;

    explicit SidebarWindow(int height)
    {
        // The host is installed before the component is created, so QML that asks for the current
        // host while loading finds this one.
        HostBridge::setCurrent(&host);
        // These two drafts exist before their channels do. The view therefore starts with drafts
        // for c2 and c4 and receives the channels themselves later, in load().
        chat.setDraft(ChatStore::draftKey("c2"), "brouillon");
        chat.setDraft(ChatStore::draftKey("c4"), "autre brouillon");
        shell.setStores(&chat, &presence, &auth);
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Asynchronous delegates are then incubated in slices between this window's frames. Rows
        // can appear some time after the model announced them, which is the timing the drawing
        // tests need to exercise.
        engine.setIncubationController(window.incubationController());
        window.resize(256, height);
        QQmlComponent component(&engine);
        // The two one-pixel items take part in the Tab chain on either side of the sidebar, giving
        // the keyboard test a definite start and end. The sidebar itself sits in a Loader between
        // them.
        component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Conversation\n"
                          "Item { id: root; required property ShellState shell; anchors.fill: parent\n"
                          "  Item { objectName: 'before'; activeFocusOnTab: true; width: 1; height: 1 }\n"
                          "  Loader { anchors.fill: parent; sourceComponent: Component { ChannelSidebar { shell: root.shell } } }\n"
                          "  Item { objectName: 'after'; activeFocusOnTab: true; width: 1; height: 1 } }",
                          QUrl(QStringLiteral("qrc:/tests/Sidebar.qml")));
        // shell is a required property, so it has to be supplied at creation; setting it on the
        // finished object would be too late and creation would fail.
        object.reset(component.createWithInitialProperties({{"shell", QVariant::fromValue(&shell)}}));
        auto *item = qobject_cast<QQuickItem *>(object.get());
        if (!item) {
            error = component.errorString();
            return;
        }
        // The root fills its visual parent through anchors, so it needs the window's content item
        // as parent to get a size. Without one the list would have no height to lay rows out in.
        item->setParentItem(window.contentItem());
        window.show();
        // The list is looked up only once the window is really on screen. Otherwise it stays null,
        // and the tests stop at their first check on it instead of measuring a view that was not
        // shown.
        if (QTest::qWaitForWindowExposed(&window))
            list = object->findChild<QQuickItem *>(QStringLiteral("sidebar-home"));
    }
    ~SidebarWindow()
    {
        // The QML tree goes first, while the shell, the stores and the current host are still
        // there for its bindings. Only then is the host pointer cleared, before the host member
        // itself is destroyed.
        object.reset();
        HostBridge::setCurrent(nullptr);
    }

    // The channels, their counts and a first mention arrive before the view
    // lays out again (one batch of inserts above and below the rows it
    // shows); a second mention comes later.
    void load()
    {
        // Eighteen channels in one call: six public, two projects, two missions and eight direct
        // conversations, enough to overflow the short window used by the keyboard test.
        ChannelList channels;
        for (const char *id : {"c1", "c2", "c3", "c4", "c5", "c6"})
            channels << channel({{"id", id}});
        channels << channel({{"id", "p1"}, {"channelType", "project"}}) << channel({{"id", "p2"}, {"channelType", "project"}})
                 << mission("m1", "running") << mission("m2", "finished");
        for (int i = 0; i < 8; ++i)
            channels << channel({{"id", QString("d%1").arg(i)}, {"channelType", "direct"}, {"otherMemberId", QString("u%1").arg(i)}});
        chat.setChannels(channels);
        // The event loop does not run between setChannels and the first mention below, so the view
        // meets the inserts, the counts and the new top block together at its next layout.
        for (const char *id : {"c1", "c3", "c6", "p1", "p2", "d1", "d4"})
            chat.setUnreadCount(id, 3);
        chat.setMentionCount("c1", 1);
        QTest::qWait(30);
        // By now the rows have been laid out, so this second mention changes the top of a list
        // that is already drawn. The wait after it gives the view time to settle before a test
        // inspects it.
        chat.setMentionCount("c6", 1);
        QTest::qWait(30);
    }

    QQuickItem *rowAt(int index)
    {
        // Starts null, so a call that fails and an index with no created item both read as "no
        // row". The method is invoked by name because the view is known here only as a QQuickItem.
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
        return row;
    }
};
// Channel ids in model order, so that one comparison checks both which rows a group holds and how
// they are sorted.
QStringList ids(const QAbstractItemModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.index(i, 0).data(ChannelRowsModel::ChannelIdRole).toString();
    return out;
}

// Everything the sidebar's models announced, across all of them.
struct Watch {
    // Owned through raw pointers and freed in the destructor. There is one change spy per model
    // and four structural ones, so the six models give 6 and 24 spies.
    QList<QSignalSpy *> changed, structural;
    explicit Watch(SidebarModel &s)
    {
        for (QAbstractItemModel *m : std::initializer_list<QAbstractItemModel *>{
                 s.favorites(), s.channels(), s.projects(), s.missions(), s.dms(), s.now()}) {
            changed << new QSignalSpy(m, &QAbstractItemModel::dataChanged);
            structural << new QSignalSpy(m, &QAbstractItemModel::modelReset)
                       << new QSignalSpy(m, &QAbstractItemModel::rowsInserted)
                       << new QSignalSpy(m, &QAbstractItemModel::rowsRemoved)
                       << new QSignalSpy(m, &QAbstractItemModel::rowsMoved);
        }
    }
    ~Watch() { qDeleteAll(changed + structural); }
    // Rows announced as changed, and whether anything else was announced.
    int changedRows() const
    {
        int rows = 0;
        // dataChanged carries the first and last index of a range, so rows 4 to 6 count as 3. A
        // row announced twice counts twice, which makes a redundant signal fail a test that
        // expects 1.
        for (QSignalSpy *s : changed)
            for (const auto &args : *s)
                rows += args.at(1).toModelIndex().row() - args.at(0).toModelIndex().row() + 1;
        return rows;
    }
    int structuralSignals() const
    {
        // Counts signals, not rows: a block of five inserted rows is 1, and so is a move. A move
        // done as a removal plus an insertion would count 2.
        int n = 0;
        for (QSignalSpy *s : structural)
            n += s->count();
        return n;
    }
    void clear()
    {
        // The joined list is a temporary, but it holds the same spy pointers, so clearing through
        // it empties the originals. Tests call this between steps so that each count covers one
        // step.
        for (QSignalSpy *s : changed + structural)
            s->clear();
    }
};
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the table for the
// one named before the suffix. Stores and models are locals of each test; the current host and the
// shared storage are reset to null when their users end, so order does not matter.
class TestSidebar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupsAndOrders()
    {
        ChatStore chat;
        chat.setChannels({
            channel({{"id", "p1"}, {"isFavorite", true}}),
            channel({{"id", "d-old"}, {"channelType", "direct"}, {"lastMessageAt", "2026-03-01T10:00:00Z"},
                     {"createdAt", "2026-01-01T00:00:00Z"}}),
            channel({{"id", "pr"}, {"channelType", "project"}}),
            channel({{"id", "d-new"}, {"channelType", "direct"}, {"createdAt", "2026-03-02T09:00:00Z"}}),
            channel({{"id", "x1"}, {"channelType", "private"}, {"isFavorite", true}}),
            channel({{"id", "d-none-1"}, {"channelType", "direct"}}),
            mission("m1", "running"),
            channel({{"id", "d-none-2"}, {"channelType", "direct"}, {"isFavorite", true}}),
            channel({{"id", "o1"}, {"channelType", "announcement"}}),
        });
        SidebarModel sidebar;
        sidebar.setStores(&chat, nullptr);
        // Being a favourite adds a row without moving the channel: p1 and x1 are listed here and
        // again under channels, and d-none-2 here and again under direct conversations. The
        // favourites keep store order whatever their type.
        QCOMPARE(ids(*sidebar.favorites()), (QStringList{"p1", "x1", "d-none-2"}));
        // Private and announcement channels share this group with public ones, while projects,
        // missions and direct conversations each have their own.
        QCOMPARE(ids(*sidebar.channels()), (QStringList{"p1", "x1", "o1"}));
        QCOMPARE(ids(*sidebar.projects()), (QStringList{"pr"}));
        QCOMPARE(ids(*sidebar.missions()), (QStringList{"m1"}));
        // Created today without messages beats a message yesterday; equal keys keep store order.
        QCOMPARE(ids(*sidebar.dms()), (QStringList{"d-new", "d-old", "d-none-1", "d-none-2"}));
    }

    void pills_data()
    {
        // The pills are display text and attention is the resulting emphasis. The table pins the
        // cap (9 is written out, 12 becomes "9+") and the effect of muting on each pill.
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("unreadPill");
        QTest::addColumn<QString>("mentionPill");
        QTest::addColumn<bool>("attention");
        QTest::newRow("nothing") << 0 << 0 << false << "" << "" << false;
        QTest::newRow("9 unread") << 9 << 0 << false << "9" << "" << true;
        QTest::newRow("12 unread") << 12 << 0 << false << "9+" << "" << true;
        // Muting silences plain unread messages completely: five are waiting, yet there is no pill
        // and no attention.
        QTest::newRow("muted, 5 unread") << 5 << 0 << true << "" << "" << false;
        // A mention gets through the muting. The unread pill stays hidden, but "@1" shows and the
        // row asks for attention.
        QTest::newRow("muted, 1 mention") << 5 << 1 << true << "" << "@1" << true;
        QTest::newRow("12 mentions") << 12 << 12 << false << "9+" << "@9+" << true;
    }
    void pills()
    {
        QFETCH(int, unread);
        QFETCH(int, mentions);
        QFETCH(bool, muted);
        QFETCH(QString, unreadPill);
        QFETCH(QString, mentionPill);
        QFETCH(bool, attention);
        ChatStore chat;
        QJsonObject o{{"id", "c1"}};
        // The key is left out for an unmuted channel, so those rows also cover the default
        // preference of a channel that never had one set.
        if (muted)
            o.insert("notificationPreference", "muted");
        chat.setChannels({channel(o)});
        chat.setUnreadCount("c1", unread);
        chat.setMentionCount("c1", mentions);
        // Every case has a draft, so the draft mark checked below can differ between cases only
        // because of attention.
        chat.setDraft(ChatStore::draftKey("c1"), "brouillon");
        SidebarModel sidebar;
        sidebar.setStores(&chat, nullptr);
        const QModelIndex row = sidebar.channels()->index(0);
        QCOMPARE(row.data(ChannelRowsModel::UnreadPillRole).toString(), unreadPill);
        QCOMPARE(row.data(ChannelRowsModel::MentionPillRole).toString(), mentionPill);
        QCOMPARE(row.data(ChannelRowsModel::AttentionRole).toBool(), attention);
        // The draft mark only shows on a row that asks for no attention.
        QCOMPARE(row.data(ChannelRowsModel::ShowDraftRole).toBool(), !attention);
        // The labels spell out the exact count where the pills cap or hide it: 12 unread gives the
        // pill "9+" but the label "12 unread", and a muted channel still gets its label.
        QCOMPARE(row.data(ChannelRowsModel::UnreadLabelRole).toString(), QString::number(unread) + " unread");
        QCOMPARE(row.data(ChannelRowsModel::MentionLabelRole).toString(), QString::number(mentions) + " mentions");
        // The top row counts muted channels too.
        QCOMPARE(sidebar.totalUnread(), unread);
    }

    void missionDots_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("tooltip");
        // No status at all is a case of its own, with neither dot nor tooltip, unlike an
        // unrecognised status, which gets both.
        QTest::newRow("absent") << "" << "" << "";
        QTest::newRow("needs_input") << "needs_input" << "waiting" << "needs_input";
        QTest::newRow("running") << "running" << "active" << "running";
        QTest::newRow("harvested") << "harvested" << "active" << "harvested";
        QTest::newRow("done") << "done" << "offline" << "done · hors ligne";
        // A status the rules do not know falls back to the offline dot, and its raw word is kept
        // in the tooltip. A new status therefore still shows something, but looks inactive until
        // it is given a case.
        QTest::newRow("unknown") << "paused" << "offline" << "paused · hors ligne";
    }
    void missionDots()
    {
        QFETCH(QString, status);
        QFETCH(QString, dot);
        QFETCH(QString, tooltip);
        QCOMPARE(SidebarRules::missionDot(status), dot);
        QCOMPARE(SidebarRules::missionTooltip(status), tooltip);
    }

    void nowBlock()
    {
        ChannelList channels{
            mission("m1", "needs_input"),
            channel({{"id", "a"}, {"lastMessageAt", "2026-03-01T10:00:00Z"}, {"lastMessagePreview", "salut"},
                     {"lastMessageSenderName", "Ana"}}),
            mission("m2", "running"),
            mission("m3", "needs_input"),
            channel({{"id", "b"}, {"lastMessageAt", "2026-03-02T10:00:00Z"}, {"lastMessagePreview", "ok"}}),
            mission("m4", "needs_input"),
            channel({{"id", "c"}}),
        };
        // All three regular channels have mentions, and c has more than a, so the order expected
        // below can only come from the last message time and not from the counts.
        QHash<QString, int> mentions{{"a", 1}, {"b", 3}, {"c", 2}};
        auto items = SidebarRules::nowItems(channels, mentions);
        QStringList got;
        for (const auto &i : items)
            got << i.kind + ":" + i.channelId;
        // Waiting missions come first in list order, and the running m2 is left out. Beside these
        // three just one mention is listed, b, whose message is the newest, although a and c have
        // mentions too. Once the missions are removed further down, all three mentions are listed.
        QCOMPARE(got, (QStringList{"mission:m1", "mission:m3", "mission:m4", "mention:b"}));
        QCOMPARE(items.at(0).subtitle, QString("L'agent attend votre réponse pour continuer"));
        QCOMPARE(items.at(3).title, QString("3 mentions · b"));
        // b has no sender name, so its preview stands alone. Channel a, checked below, has one and
        // reads "Ana : salut".
        QCOMPARE(items.at(3).subtitle, QString("ok"));

        // Without the missions: recency, channels without a last message last.
        channels.removeIf([](const Channel &c) { return c.channelType == u"mission"; });
        items = SidebarRules::nowItems(channels, mentions);
        QCOMPARE(items.size(), 3);
        // The singular is used for a count of one. The order is b, a, c, since c has no last
        // message.
        QCOMPARE(items.at(1).title, QString("1 mention · a"));
        QCOMPARE(items.at(1).subtitle, QString("Ana : salut"));
        QCOMPARE(items.at(2).channelId, QString("c"));
    }

    // One channel's count, preview, draft or presence changes: one row is
    // announced, in one group, and nothing is rebuilt.
    void updatesByRow()
    {
        ChatStore chat;
        PresenceStore presence;
        ChannelList channels;
        // The ids run from c0 to c49 in store order, so a channel's number is also its row: c17 is
        // row 17.
        for (int i = 0; i < 50; ++i)
            channels << channel({{"id", QString("c%1").arg(i)}});
        channels << channel({{"id", "d1"}, {"channelType", "direct"}, {"otherMemberId", "u1"},
                             {"createdAt", "2026-01-02T00:00:00Z"}})
                 << channel({{"id", "d2"}, {"channelType", "direct"}, {"otherMemberId", "u2"},
                             {"createdAt", "2026-01-01T00:00:00Z"}});
        chat.setChannels(channels);
        SidebarModel sidebar;
        sidebar.setStores(&chat, &presence);
        // The tester listens to the model for the rest of the test and reports inconsistent
        // signals or indexes as test failures, so a wrong row range is caught even where no
        // explicit check looks.
        QAbstractItemModelTester tester(sidebar.channels(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Created after setStores, so the rows of the initial fill are not counted among the
        // changes.
        Watch watch(sidebar);

        chat.setUnreadCount("c17", 3);
        QCOMPARE(watch.changedRows(), 1);
        QCOMPARE(sidebar.channels()->index(17).data(ChannelRowsModel::UnreadPillRole).toString(), QString("3"));
        watch.clear();

        chat.setDraft(ChatStore::draftKey("c3"), "à suivre");
        QCOMPARE(watch.changedRows(), 1);
        QCOMPARE(sidebar.draftCount(), 1);
        watch.clear();

        presence.setOnline("stranger"); // no direct conversation with them
        QCOMPARE(watch.changedRows(), 0);
        presence.setOnline("u2");
        QCOMPARE(watch.changedRows(), 1);
        // d2 is row 1 because it was created a day before d1 and neither has a message yet.
        QCOMPARE(sidebar.dms()->index(1).data(ChannelRowsModel::PresenceRole).toString(), QString("online"));
        watch.clear();

        // A partial update: mark names the one field that was set on an otherwise empty Channel. A
        // field set without its mark would not be declared as part of the update.
        Channel preview;
        preview.lastMessagePreview = "nouveau";
        preview.mark(Channel::LastMessagePreview);
        chat.updateChannel("c40", preview);
        QCOMPARE(watch.changedRows(), 0); // a regular row draws no preview
        QCOMPARE(watch.structuralSignals(), 0);

        // A message in the older direct conversation moves it up: one move.
        Channel recent;
        // With this message d2 dates from 1 February, later than d1's creation on 2 January, so it
        // must pass d1. Before, it ranked by its own creation on 1 January.
        recent.lastMessageAt = "2026-02-01T00:00:00Z";
        recent.mark(Channel::LastMessageAt);
        chat.updateChannel("d2", recent);
        QCOMPARE(ids(*sidebar.dms()), (QStringList{"d2", "d1"}));
        QCOMPARE(watch.structuralSignals(), 1);
    }

    // A preview the server sends is cut as the client's own are: a row lays
    // out one short line, whatever the message.
    void serverPreviewIsCut()
    {
        ChatStore chat;
        PresenceStore presence;
        // Half a million characters, far more than a row can show, next to a short preview that
        // must come through untouched.
        chat.setChannels({channel({{"id", "d1"}, {"channelType", "direct"}, {"otherMemberId", "u1"},
                                   {"lastMessagePreview", QString(512 * 1024, u'x')}}),
                          channel({{"id", "d2"}, {"channelType", "direct"}, {"otherMemberId", "u2"},
                                   {"lastMessagePreview", "à bientôt"}})});
        SidebarModel sidebar;
        sidebar.setStores(&chat, &presence);
        QStringList previews;
        for (int i = 0; i < sidebar.dms()->rowCount(); ++i)
            previews << sidebar.dms()->index(i).data(ChannelRowsModel::PreviewRole).toString();
        // Sorted so that the check does not depend on how two conversations without dates are
        // ordered. The plain x comes before the accented letter.
        previews.sort();
        // The cut text is 80 characters in all: 79 from the message plus the ellipsis.
        QCOMPARE(previews, (QStringList{QString(79, u'x') + QChar(0x2026), "à bientôt"}));
    }

    // The home list follows the groups by rows: a count changes one row, a
    // group collapsing drops its rows, a first project brings its header.
    void homeRowsFollowTheGroups()
    {
        ChatStore chat;
        PresenceStore presence;
        chat.setChannels({channel({{"id", "c1"}, {"isFavorite", true}}), channel({{"id", "c2"}}),
                          channel({{"id", "d1"}, {"channelType", "direct"}, {"otherMemberId", "u1"}})});
        SidebarModel sidebar;
        sidebar.setStores(&chat, &presence);
        HomeRowsModel home;
        home.setSidebar(&sidebar);
        QAbstractItemModelTester tester(&home, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Row numbers used below come from this list: c1 is row 3 as a favourite and row 5 as a
        // channel, c2 is row 6 and d1 row 8. Empty project and mission groups have no header.
        QCOMPARE(lines(home), (QStringList{"unread", "directory", "header favorites", "channel favorites c1",
                                           "header channels", "channel channels c1", "channel channels c2", "header dms",
                                           "channel dms d1"}));
        QCOMPARE(home.index(2).data(HomeRowsModel::SectionStateRole).value<QObject *>(), home.section("favorites"));

        QSignalSpy changed(&home, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&home, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&home, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&home, &QAbstractItemModel::modelReset);
        auto clear = [&] {
            for (QSignalSpy *s : {&changed, &inserted, &removed, &reset})
                s->clear();
        };

        chat.setUnreadCount("c2", 4);
        // The change arrives in the group's own model and has to be translated to a row of the
        // flat list. c2 is not a favourite, so exactly one row changes; a favourite such as c1 is
        // drawn twice.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 6);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 6);
        QCOMPARE(home.index(6).data(ChannelRowsModel::UnreadPillRole).toString(), QString("4"));
        QCOMPARE(inserted.size() + removed.size() + reset.size(), 0);
        presence.setOnline("u1");
        // The spy has not been cleared since the count change, so the presence change is its
        // second entry.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 8);
        clear();

        // Collapsing removes the rows under the header; opening brings them back.
        home.section("channels")->toggle();
        QCOMPARE(removed.size(), 1);
        // The arguments of rowsRemoved are parent, first and last. Rows 5 and 6 leave in a single
        // signal, and the header at row 4 stays.
        QCOMPARE(removed.at(0).at(1).toInt(), 5);
        QCOMPARE(removed.at(0).at(2).toInt(), 6);
        QVERIFY(!lines(home).contains("channel channels c2"));
        home.section("channels")->toggle();
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(lines(home).at(6), QString("channel channels c2"));
        // Neither toggle announces a changed row, not even for the header. What the header shows
        // of its state has to come from the section object it carries.
        QCOMPARE(changed.size() + reset.size(), 0);
        clear();

        // A first project brings its header with it; a draft brings its row;
        // a mention brings the "now" block.
        chat.addChannel(channel({{"id", "p1"}, {"channelType", "project"}}));
        // The header and its first channel arrive in one insertion of two rows, so a view never
        // lays out a header with nothing under it.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(lines(home).mid(7, 2), (QStringList{"header projects", "channel projects p1"}));
        chat.setDraft(ChatStore::draftKey("c2"), "à suivre");
        QCOMPARE(lines(home).at(1), QString("drafts"));
        chat.setMentionCount("c1", 1);
        QCOMPARE(lines(home).mid(0, 3), (QStringList{"nowHeading", "now c1", "unread"}));
        QCOMPARE(reset.size(), 0);
    }

    // Followed from an empty store through a whole load (every group at
    // once, then counts, drafts and mentions), the home list ends exactly as
    // one built on the loaded store.
    void homeRowsAfterALoadFromEmpty()
    {
        ChatStore chat;
        PresenceStore presence;
        SidebarModel sidebar;
        sidebar.setStores(&chat, &presence);
        HomeRowsModel home;
        home.setSidebar(&sidebar);
        QAbstractItemModelTester tester(&home, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Favourites, channels and direct conversations keep their headers even when empty;
        // projects and missions have none until they hold something.
        QCOMPARE(lines(home), (QStringList{"unread", "directory", "header favorites", "header channels", "header dms"}));

        // The draft is stored before its channel exists, so the list has to cope with a draft it
        // cannot match to a row yet.
        chat.setDraft(ChatStore::draftKey("c1"), "brouillon gardé");
        chat.setChannels({channel({{"id", "f1"}, {"isFavorite", true}}), channel({{"id", "c1"}}), channel({{"id", "c2"}}),
                          channel({{"id", "p1"}, {"channelType", "project"}}), mission("m1", "running"),
                          channel({{"id", "d1"}, {"channelType", "direct"}, {"otherMemberId", "u1"}})});
        chat.setUnreadCount("c1", 3);
        chat.setMentionCount("c1", 1);
        chat.setMentionCount("c2", 2);
        chat.setDraft(ChatStore::draftKey("c2"), "à suivre");
        presence.setOnline("u1");

        SidebarModel fresh;
        fresh.setStores(&chat, &presence);
        HomeRowsModel built;
        built.setSidebar(&fresh);
        // Each home list holds its own collapsed states, and the favourites default depends on
        // when the list was built. They are aligned first, because a group closed in only one list
        // would drop its rows and make the comparison fail for that reason alone.
        for (const QString &key : HomeRowsModel::groupKeys())
            if (built.section(key)->collapsed() != home.section(key)->collapsed())
                built.section(key)->toggle();
        QCOMPARE(lines(home).join(u'|'), lines(built).join(u'|'));
        // Equality with the second list would not notice a header doubled in both, so it is
        // counted separately.
        QCOMPARE(lines(home).count("header favorites"), 1);
    }

    // Favourites start collapsed when the loaded list has none, and that is
    // kept; a sidebar shown before the load keeps nothing until the list
    // arrives, so a favourite in the first load opens the group.
    void favoritesDefaultFollowsTheLoad_data()
    {
        QTest::addColumn<bool>("favouriteInLoad");
        QTest::addColumn<bool>("builtAfterLoad");
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("shown before a load with a favourite") << true << false << false;
        QTest::newRow("shown before a load without") << false << false << true;
        QTest::newRow("shown after a load with a favourite") << true << true << false;
        QTest::newRow("shown after a load without") << false << true << true;
    }
    void favoritesDefaultFollowsTheLoad()
    {
        QFETCH(bool, favouriteInLoad);
        QFETCH(bool, builtAfterLoad);
        QFETCH(bool, collapsed);
        QTemporaryDir dir;
        // A fresh file in a temporary directory, so no choice kept by an earlier run or by the
        // previous table row can decide the result.
        LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(&storage);
        // Declared after the storage, so it runs before the storage is destroyed and the shared
        // pointer is never left pointing at a dead object.
        auto unshare = qScopeGuard([] { LocalStorage::setShared(nullptr); });
        const QString key = SectionState::storageKey("favorites");
        ChatStore chat;
        SidebarModel sidebar;
        sidebar.setStores(&chat, nullptr);
        auto load = [&] { chat.setChannels({channel({{"id", "c1"}, {"isFavorite", favouriteInLoad}}), channel({{"id", "c2"}})}); };
        if (builtAfterLoad)
            load();
        {
            // Lives in its own block so that it is gone before the next home list is built. The
            // two then have only the storage and the sidebar in common, as across a restart.
            HomeRowsModel home;
            home.setSidebar(&sidebar);
            if (!builtAfterLoad) {
                QVERIFY(!storage.get(key)); // nothing known yet: nothing kept
                load();
            }
            QCOMPARE(home.section("favorites")->collapsed(), collapsed);
            QCOMPARE(lines(home).contains("channel favorites c1"), !collapsed);
            // The default is written down as soon as it is decided, without waiting for the user
            // to toggle the group. That stored value is what the later checks rely on.
            QCOMPARE(storage.get(key), std::optional<QString>(collapsed ? "true" : "false"));
            // A later change of favourites does not change what was decided.
            chat.updateChannel("c2", channel({{"id", "c2"}, {"isFavorite", !favouriteInLoad}}));
            QCOMPARE(home.section("favorites")->collapsed(), collapsed);
        }
        // Nor does the next start, whatever it loads.
        HomeRowsModel next;
        // The store now differs from the first load. In the cases without a favourite, c2 has
        // since become one, and a default worked out afresh would open the group; the stored
        // "true" keeps it closed.
        next.setSidebar(&sidebar);
        QCOMPARE(next.section("favorites")->collapsed(), collapsed);
    }

    // Two count changes in one pass of the event loop: the top row's total
    // (and the store's) follows each of them, never one behind.
    void totalFollowsQuickCounts()
    {
        ChatStore chat;
        chat.setChannels({channel({{"id", "c1"}}), channel({{"id", "c2"}})});
        SidebarModel sidebar;
        sidebar.setStores(&chat, nullptr);
        QList<int> seen;
        // The total is read inside the signal handler, so a signal sent before the sum is updated
        // would record the old number. The store's own signal is checked the same way below.
        connect(&sidebar, &SidebarModel::totalsChanged, &sidebar, [&] { seen << sidebar.totalUnread(); });
        QList<int> heard;
        connect(&chat, &ChatStore::unreadCountsChanged, &chat, [&] { heard << chat.totalUnreadCount(); });
        chat.setUnreadCount("c1", 1);
        chat.setUnreadCount("c1", 2);
        chat.setUnreadCount("c2", 1);
        chat.clearUnreadCount("c1");
        // c1 goes to 1, then 2, then c2 adds 1 for 3, and clearing c1 leaves 1. The event loop
        // never runs in between, so merged or delayed signals would give a shorter list.
        QCOMPARE(seen, (QList<int>{1, 2, 3, 1}));
        QCOMPARE(heard, (QList<int>{1, 2, 3, 1}));
        // c2 still holds the last unread message, so removing the channel has to take its count
        // out of the total.
        chat.removeChannel("c2");
        QCOMPARE(sidebar.totalUnread(), 0);
    }

    // The home list drawn by its view while the store loads the way it does
    // at sign-in (drafts, then every channel, then counts, then mentions one
    // by one): every row is drawn once, where its index says.
    void homeListDrawsEachRowOnceThroughALoad()
    {
        SidebarWindow view(760);
        QVERIFY2(view.list, qPrintable(view.error));
        view.load();
        // Every delegate in the list is the view's own item for its index.
        int drawn = 0;
        for (QQuickItem *row : view.list->property("contentItem").value<QQuickItem *>()->childItems()) {
            // The content item can have children that are not rows. Those have no index property
            // and are skipped, as are hidden items, which are not drawn.
            const QVariant index = row->property("index");
            if (!index.isValid() || !row->isVisible())
                continue;
            // If two items claim the same index, the view returns just one of them for it, so the
            // leftover fails this check. Its y position helps to find it on screen.
            QVERIFY2(view.rowAt(index.toInt()) == row,
                     qPrintable(QString("a second row for index %1 at y %2").arg(index.toInt()).arg(row->y())));
            ++drawn;
        }
        // Without this the loop would also pass on an empty list, where there is nothing to
        // compare.
        QVERIFY(drawn > 10);
    }

    // With the keyboard alone, Tab from the control before the sidebar to
    // the one after it, then Shift+Tab back, reach every row of a list taller
    // than the window, each one scrolled into view when it takes the focus.
    void homeListRowsReachedWithTab()
    {
        SidebarWindow view(360);
        QVERIFY2(view.list, qPrintable(view.error));
        view.load();
        auto *home = view.object->findChild<HomeRowsModel *>();
        auto *content = view.list->property("contentItem").value<QQuickItem *>();
        auto *before = view.object->findChild<QQuickItem *>("before");
        auto *after = view.object->findChild<QQuickItem *>("after");
        before->forceActiveFocus();
        // The second pass needs no new starting point: the first must end on the item after the
        // sidebar, and Shift+Tab goes back from there.
        for (const auto &[key, end] : {std::pair{Qt::Key_Tab, after}, std::pair{Qt::Key_Backtab, before}}) {
            QSet<int> reached;
            // The step limit ends the loop if focus gets trapped in a cycle. The comparison after
            // the loop then fails instead of the test hanging.
            for (int step = 0; step < 200 && view.window.activeFocusItem() != end; ++step) {
                QTest::keyClick(&view.window, key);
                // Gives the view time to scroll and create further rows before the position of the
                // focused control is read.
                QTest::qWait(5);
                QQuickItem *focus = view.window.activeFocusItem();
                if (focus == end)
                    break;
                QVERIFY2(focus && view.list->isAncestorOf(focus), qPrintable(QString("focus went to %1").arg(
                                                                       focus ? focus->metaObject()->className() : "nothing")));
                // Measured in the list's own coordinates, so the visible area runs from 0 to its
                // height. Half a pixel is allowed for fractional positions while both edges must
                // be inside.
                const QRectF box = focus->mapRectToItem(view.list, focus->boundingRect());
                QVERIFY2(box.top() >= -0.5 && box.bottom() <= view.list->height() + 0.5,
                         qPrintable(QString("focused control at %1..%2 outside the list").arg(box.top()).arg(box.bottom())));
                // Focus may be on a control deep inside a row. Climbing to the direct child of the
                // content item finds the delegate that has the index, so several stops in one row
                // count as the same row.
                QQuickItem *row = focus;
                while (row && row->parentItem() != content)
                    row = row->parentItem();
                QVERIFY(row);
                reached.insert(row->property("index").toInt());
            }
            QCOMPARE(view.window.activeFocusItem(), end);
            QStringList missed;
            for (int i = 0; i < home->rowCount(); ++i) {
                const QString kind = home->index(i).data(HomeRowsModel::RowKindRole).toString();
                // The directory row is shown dimmed, not a control.
                if (kind != "nowHeading" && kind != "empty" && kind != "directory" && !reached.contains(i))
                    missed << QString("%1 (%2)").arg(i).arg(kind);
            }
            QVERIFY2(missed.isEmpty(), qPrintable(QString("key %1, not reached: %2").arg(key).arg(missed.join(", "))));
        }
    }

    void channelListModelDraftAndPresenceRoles()
    {
        ChatStore chat;
        PresenceStore presence;
        chat.setChannels({channel({{"id", "a"}}), channel({{"id", "d"}, {"channelType", "direct"}, {"otherMemberId", "u9"}}),
                          channel({{"id", "n"}, {"channelType", "direct"}})});
        ChannelListModel model(&chat);
        model.setPresenceStore(&presence);
        QCOMPARE(model.index(1).data(ChannelListModel::PresenceRole).toString(), QString("offline"));
        QCOMPARE(model.index(2).data(ChannelListModel::PresenceRole).toString(), QString("offline"));
        // A regular channel has no presence at all, hence an empty string. A direct conversation
        // without a known other member is still one, and reads as offline.
        QCOMPARE(model.index(0).data(ChannelListModel::PresenceRole).toString(), QString());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        presence.setAway("u9");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data(ChannelListModel::PresenceRole).toString(), QString("away"));
        changed.clear();
        // The draft is a reply under a parent message, not in the channel itself, and it marks the
        // channel's row all the same.
        chat.setDraft(ChatStore::draftKey("a", "parent-1"), "réponse");
        QCOMPARE(changed.count(), 1);
        // The signal names the one role that changed, so a view does not have to refresh the rest
        // of the row.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{ChannelListModel::HasDraftRole});
        QVERIFY(model.index(0).data(ChannelListModel::HasDraftRole).toBool());
    }

    void draftsPageRows()
    {
        ChatStore chat;
        chat.setChannels({channel({{"id", "aa"}, {"name", "général"}}),
                          channel({{"id", "bb"}, {"name", "Ana"}, {"channelType", "direct"}})});
        chat.setDraft("elvent_draft_bb", "salut");
        // The key holds the channel id and, after an underscore, the parent of a reply. Here cc-1
        // is the channel, as the name checked below shows, and p9 is not part of it.
        chat.setDraft("elvent_draft_cc-1_p9", "fil");
        // Two keys that must give no row: this one is not a draft key, and the next has the draft
        // prefix but no channel id. That leaves two rows out of four entries.
        chat.setDraft("elvent_recent_searches", "x");
        chat.setDraft("elvent_draft_", "sans canal");
        DraftsModel drafts;
        drafts.setStore(&chat);
        QCOMPARE(drafts.rowCount(), 2);
        QCOMPARE(drafts.index(0).data(DraftsModel::NameRole).toString(), QString("Ana"));
        QCOMPARE(drafts.index(0).data(DraftsModel::IconRole).toString(), QString("message-square"));
        // A channel the store does not hold shows its id and a hash.
        QCOMPARE(drafts.index(1).data(DraftsModel::NameRole).toString(), QString("cc-1"));
        QCOMPARE(drafts.index(1).data(DraftsModel::IconRole).toString(), QString("hash"));
        drafts.remove("elvent_draft_bb");
        QCOMPARE(drafts.rowCount(), 1);
        // Removing a row also deletes the draft from the store, so the page is not merely hiding
        // it.
        QVERIFY(!chat.drafts().contains("elvent_draft_bb"));
    }

    void activityDayHeaders()
    {
        ActivityFeed feed;
        // The clock is fixed at noon on 10 March, so "Aujourd'hui" and "Hier" do not depend on the
        // day the test runs.
        feed.setNow([] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); });
        auto at = [](int day, int hour) {
            // Built as local time and sent as UTC, as a server would. Converted back, hour 9 reads
            // 09:05 in the machine's own time zone, and the day boundaries stay local too.
            return QDateTime(QDate(2026, 3, day), QTime(hour, 5)).toUTC().toString(Qt::ISODate);
        };
        const QJsonArray wire{
            QJsonObject{{"id", "1"}, {"kind", "mention"}, {"actorName", "Ana"}, {"createdAt", at(10, 9)}},
            QJsonObject{{"id", "2"}, {"kind", "reaction"}, {"createdAt", at(10, 8)}},
            QJsonObject{{"id", "3"}, {"kind", "reaction"}, {"emoji", "🎉"}, {"createdAt", at(9, 8)}},
            QJsonObject{{"id", "4"}, {"kind", "mention"}, {"createdAt", at(2, 8)}},
        };
        int calls = 0;
        feed.setFetch([&](int limit) -> QCoro::Task<QList<ActivityItem>> {
            ++calls;
            QList<ActivityItem> items;
            // Items are returned only for the limit the feed declares. A request with another
            // limit would leave the feed empty and fail the row count below.
            if (limit == ActivityFeed::Limit)
                for (const QJsonValue &v : wire)
                    items << ActivityItem::fromJson(v);
            co_return items;
        });
        QVERIFY(!feed.loaded());
        feed.setActive(true);
        // The fetch is a coroutine, so its result may arrive on a later pass of the event loop;
        // the check is retried until then.
        QTRY_VERIFY(feed.loaded());
        QCOMPARE(calls, 1);
        QCOMPARE(feed.rowCount(), 4);
        QStringList days, shown;
        for (int i = 0; i < 4; ++i) {
            days << feed.index(i).data(ActivityFeed::DayLabelRole).toString();
            shown << (feed.index(i).data(ActivityFeed::ShowDayRole).toBool() ? "y" : "n");
        }
        QCOMPARE(days.mid(0, 3), (QStringList{"Aujourd'hui", "Aujourd'hui", "Hier"}));
        // A day header shows on the first row and wherever the day differs from the row above: 10
        // March, the same day again, 9 March, 2 March.
        QCOMPARE(shown, (QStringList{"y", "n", "y", "y"}));
        QCOMPARE(feed.index(0).data(ActivityFeed::TimeRole).toString(), QString("09:05"));
        QCOMPARE(feed.index(0).data(ActivityFeed::ActionRole).toString(), QString(" vous a mentionné"));
        QCOMPARE(feed.index(1).data(ActivityFeed::ActorRole).toString(), QString("?"));
        QCOMPARE(feed.index(1).data(ActivityFeed::EmojiRole).toString(), QString("👍"));
        QCOMPARE(feed.index(2).data(ActivityFeed::EmojiRole).toString(), QString("🎉"));
    }
};

// Supplies main with the application object that the window tests need. The moc file has to be
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
