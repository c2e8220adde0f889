/*
 * Drives the list models through store changes and checks that they announce row inserts,
 * removals, moves and changes that fit, with no reset, so that a view keeps its place. The diff
 * tests feed short strings to a bare model. The message and channel tests change a ChatStore and
 * then read the model through its roles. Signal spies and a mirror of the rows stand in for a
 * view, and both must be attached after the state they take as their starting point.
 */
#include "models/ChannelListModel.h"
#include "models/MessageListModel.h"
#include "stores/PresenceStore.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {
using Row = QPair<QString, int>; // key, version
// The key decides whether two rows are the same item across lists, and same decides whether that
// item changed. A row with an equal key and another version is thus a change in place, not a
// removal and an insert.
struct RowTraits {
    static QString key(const Row &r) { return r.first; }
    static bool same(const Row &a, const Row &b) { return a == b; }
};
// Gives the tests a way to the base's applyList and a minimal data(), so the diff is exercised
// with no store behind it.
class RowModel : public DiffListModel<Row, RowTraits> {
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_items.at(index.row()).first) : QVariant();
    }
    void show(const QList<Row> &next) { applyList(next); }
};

// One row per letter, with the lower-case letter as key. "abCd" gives a0 b0 c1 d0, so against
// "abcd" the keys match and c alone differs by version.
QList<Row> rows(const QString &keys)
{
    QList<Row> out;
    for (QChar c : keys)
        out << Row{QString(c.toLower()), c.isUpper() ? 1 : 0}; // upper case: a changed row
    return out;
}

// Counts what a model announced.
struct Announcements {
    QSignalSpy inserted, removed, moved, changed, reset;
    // The spies record from construction on, so build this after the model has its starting rows,
    // or the first fill is counted too.
    explicit Announcements(QAbstractItemModel *m)
        : inserted(m, &QAbstractItemModel::rowsInserted), removed(m, &QAbstractItemModel::rowsRemoved),
          moved(m, &QAbstractItemModel::rowsMoved), changed(m, &QAbstractItemModel::dataChanged),
          reset(m, &QAbstractItemModel::modelReset)
    {
    }
    QString summary() const
    {
        // Counts signals, not rows: two adjacent rows inserted in one go give i1.
        return QStringLiteral("i%1 r%2 m%3 c%4 z%5").arg(inserted.count()).arg(removed.count()).arg(moved.count())
            .arg(changed.count()).arg(reset.count());
    }
};

// The second is padded to two digits to keep the timestamp valid, so 5 becomes 10:00:05Z. Pass 0
// to 59. The channelId field stays c1 whichever channel the message is then added to.
Message msg(const QString &id, int second, const QString &clientId = QString())
{
    QJsonObject o{{"id", id}, {"channelId", "c1"}, {"createdAt", QString("2026-01-01T10:00:%1Z").arg(second, 2, 10, QChar('0'))}};
    if (!clientId.isEmpty())
        o.insert("clientId", clientId);
    return Message::fromJson(o);
}
// Reads through index() and data() as a view would. The role number belongs to MessageListModel,
// so pass that model.
QStringList modelIds(const QAbstractItemModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.index(i, 0).data(MessageListModel::IdRole).toString();
    return out;
}
QStringList storeIds(const MessageList &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m->id;
    return out;
}
// What a view holds: the roles of each row as last announced by the model.
// Rows are read when inserted and again when a change covers them.
struct ViewMirror {
    // The last two roles depend on neighbouring rows. An insert or removal can alter them in a row
    // that was not itself touched, and that row then needs its own dataChanged.
    static inline const QList<int> Roles{MessageListModel::IdRole, MessageListModel::ContentRole,
                                          MessageListModel::GroupedRole, MessageListModel::DaySeparatorRole};
    QAbstractItemModel *model;
    QList<QVariantList> rows;
    QVariantList read(int row) const
    {
        QVariantList out;
        for (int role : Roles)
            out << model->index(row, 0).data(role);
        return out;
    }
    // Copies the present rows, then follows the signals. The lambdas hold this, so the mirror must
    // not be copied or moved, and must live as long as the model can emit.
    explicit ViewMirror(QAbstractItemModel *m) : model(m)
    {
        for (int i = 0; i < m->rowCount(); ++i)
            rows << read(i);
        // Going upwards puts each row at its final index: for 3 to 4, the insert at 3 comes first
        // and 4 then falls right behind it.
        QObject::connect(m, &QAbstractItemModel::rowsInserted, m, [this](const QModelIndex &, int first, int last) {
            for (int i = first; i <= last; ++i)
                rows.insert(i, read(i));
        });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, m, [this](const QModelIndex &, int first, int last) {
            rows.remove(first, last - first + 1);
        });
        // Qt gives the destination as a row number before the move, while QList::move wants the
        // final index. Moving row 0 to before row 3 gives to = 3 and ends at index 2; moving row 3
        // to row 0 needs no correction. The end of the range is not used, so this follows moves of
        // a single row.
        QObject::connect(m, &QAbstractItemModel::rowsMoved, m,
                         [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
                             rows.move(first, to > first ? to - 1 : to);
                         });
        // Reads all mirrored roles again, whatever role list the signal carries.
        QObject::connect(m, &QAbstractItemModel::dataChanged, m, [this](const QModelIndex &tl, const QModelIndex &br) {
            for (int i = tl.row(); i <= br.row(); ++i)
                rows[i] = read(i);
        });
        QObject::connect(m, &QAbstractItemModel::modelReset, m, [this] {
            rows.clear();
            for (int i = 0; i < model->rowCount(); ++i)
                rows << read(i);
        });
    }
    // Compares the mirror with a fresh read. A role that changed without a signal leaves an old
    // value in rows and makes this false.
    bool current() const
    {
        if (rows.size() != model->rowCount())
            return false;
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i) != read(i))
                return false;
        return true;
    }
};

// Unlike msg, takes the sender and a full timestamp, which the grouping and day rules work on. An
// empty type leaves messageType out of the JSON.
Message said(const QString &id, const QString &sender, const QString &createdAt, const QString &type = QString(),
             const QString &content = QStringLiteral("hi"))
{
    QJsonObject o{{"id", id}, {"senderId", sender}, {"createdAt", createdAt}, {"content", content}};
    if (!type.isEmpty())
        o.insert("messageType", type);
    return Message::fromJson(o);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test of the same name.
class TestModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void diff_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("announced");
        QTest::newRow("append") << "abc" << "abcd" << "i1 r0 m0 c0 z0";
        QTest::newRow("prepend page") << "cd" << "abcd" << "i1 r0 m0 c0 z0";
        QTest::newRow("insert middle") << "abd" << "abcd" << "i1 r0 m0 c0 z0";
        QTest::newRow("remove") << "abcd" << "abd" << "i0 r1 m0 c0 z0";
        QTest::newRow("change one") << "abcd" << "abCd" << "i0 r0 m0 c1 z0";
        // Taking d to the front is one move; shifting a, b and c down instead would take three.
        QTest::newRow("move up") << "abcd" << "dabc" << "i0 r0 m1 c0 z0";
        // Here c changes place and version at once, so the move must be followed by a change, or
        // the view would keep the old content.
        QTest::newRow("swap and change") << "abcd" << "aCbd" << "i0 r0 m1 c1 z0";
        // t and x are different keys, so this is a removal and an insert even though they hold the
        // same place.
        QTest::newRow("replace pending") << "abtc" << "abxc" << "i1 r1 m0 c0 z0";
        // a, b, c leave as one range and g, h arrive as one range, while d, e, f stay untouched.
        QTest::newRow("window slides") << "abcdef" << "defgh" << "i1 r1 m0 c0 z0";
        QTest::newRow("everything new") << "abc" << "xyz" << "i1 r1 m0 c0 z0";
        QTest::newRow("empty") << "abc" << "" << "i0 r1 m0 c0 z0";
        QTest::newRow("nothing") << "abc" << "abc" << "i0 r0 m0 c0 z0";
    }
    void diff()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, announced);
        RowModel model;
        // The tester checks the model's signals and indexes as they happen, and reports a breach
        // as a failure of the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.show(rows(from));
        Announcements a(&model);
        model.show(rows(to));
        // Compares versions as well as keys, so a changed row whose old value was kept fails here.
        QCOMPARE(model.items(), rows(to));
        QCOMPARE(a.summary(), announced);
    }

    void messageModelFollowsStore()
    {
        // Declared before the model, and so destroyed after it, since the model is given a pointer
        // to it.
        ChatStore store;
        store.setMessages("c1", {msg("a", 1), msg("b", 2), msg("c", 3)});
        MessageListModel model(&store, "c1");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Announcements a(&model);

        store.addMessage("c1", msg("d", 4));
        // The arguments of rowsInserted are parent, first and last, so at(1) is the first new row:
        // d lands at 3, behind a, b and c.
        QCOMPARE(a.inserted.last().at(1).toInt(), 3);
        store.addMessage("c1", msg("late", 0)); // history
        // Second 0 is earlier than a's second 1, so the message goes in at the top although it
        // arrived last.
        QCOMPARE(a.inserted.last().at(1).toInt(), 0);
        store.prependMessages("c1", {msg("o1", 0), msg("o2", 0)});
        QCOMPARE(a.inserted.last().at(1).toInt(), 0);
        QCOMPARE(a.inserted.last().at(2).toInt(), 1);
        // Drops changes announced so far, so that first() below belongs to the edit.
        a.changed.clear();
        store.updateMessage("c1", "b", MessagePatch::fromJson(QJsonObject{{"content", "edited"}}));
        // Takes the row from the signal itself. By now b has moved from row 1 to row 4, behind o1,
        // o2, late and a.
        QCOMPARE(model.index(a.changed.first().at(0).toModelIndex().row()).data(MessageListModel::ContentRole).toString(),
                 QStringLiteral("edited"));
        store.addMessage("c2", msg("elsewhere", 9));
        // The three inserts are d, late and the o1-o2 pair, which counts once. The message for c2
        // must add none.
        QCOMPARE(a.inserted.count(), 3);

        // The server copy of a pending send replaces it at its own place.
        Message temp = msg("temp-1", 9, "k1");
        store.addMessage("c1", temp);
        store.addMessage("c1", msg("s1", 5, "k1"));
        // s1 carries the same client id as temp-1 but an earlier time, 5 against 9, so the model
        // has to agree with the store on both the replacement and its place.
        QCOMPARE(modelIds(model), storeIds(store.messages("c1")));
        // A refresh that keeps the latest page.
        store.setMessages("c1", {msg("c", 3), msg("d", 4), msg("s1", 5), msg("e", 6)});
        // c, d and s1 survive, the older rows go and e is new. The refresh must reach the view as
        // such steps, which the reset count below confirms.
        QCOMPARE(modelIds(model), (QStringList{"c", "d", "s1", "e"}));
        QCOMPARE(a.reset.count(), 0);
    }

    // Applies a random mix of store operations and, after each step, checks the rows against the
    // store and the mirror against the model.
    void randomOperations()
    {
        ChatStore store;
        MessageListModel model(&store, "c1");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Announcements a(&model);
        ViewMirror view(&model);
        // The fixed seed repeats the same sequence on each run, so a reported step number can be
        // reproduced.
        QRandomGenerator rng(42);
        int next = 0;
        for (int step = 0; step < 400; ++step) {
            // Taken before the operation, so ids picked from it are still in the store when it
            // runs.
            const MessageList held = store.messages("c1");
            switch (rng.bounded(6)) {
            // Two of the six cases add, to keep the list from running dry. About one message in
            // four has a client id out of only five, so some adds meet an id already in use.
            case 0:
            case 1: {
                // Few senders and some repeated system notices, so rows group and collapse.
                Message m = msg(QString::number(next++), rng.bounded(60), rng.bounded(4) == 0 ? QString("k%1").arg(rng.bounded(5)) : QString());
                m.senderId = QString("u%1").arg(rng.bounded(2));
                if (rng.bounded(3) == 0) {
                    m.messageType = "system";
                    m.content = "joined";
                }
                store.addMessage("c1", m);
                break;
            }
            case 2:
                // Braced initialisers are evaluated left to right, so the two ids rise in order.
                store.prependMessages("c1", {msg(QString::number(next++), 0), msg(QString::number(next++), 0)});
                break;
            case 3:
                // An empty list has no row to pick. The step number as content makes each edit's
                // text different, so editing a repeated notice can also change which notices
                // collapse.
                if (!held.isEmpty())
                    store.updateMessage("c1", held.at(rng.bounded(int(held.size())))->id,
                                        MessagePatch::fromJson(QJsonObject{{"content", QString::number(step)}}));
                break;
            case 4:
                if (!held.isEmpty())
                    store.removeMessage("c1", held.at(rng.bounded(int(held.size())))->id);
                break;
            case 5: {
                // Drops about one message in five, so a single refresh can remove several separate
                // runs of rows.
                MessageList kept;
                for (const auto &m : held)
                    if (rng.bounded(5) != 0)
                        kept << m;
                store.setMessageList("c1", kept);
                break;
            }
            }
            // shownOf works out the rows from the whole list, while the model got there step by
            // step; both must agree. The rule itself is tested in neighbourRules.
            QCOMPARE(modelIds(model), storeIds(MessageListModel::shownOf(store.messages("c1"))));
            QVERIFY2(view.current(), qPrintable(QString("step %1").arg(step)));
        }
        QCOMPARE(a.reset.count(), 0);
    }

    // A slot that changes the list again while the first change is announced
    // must not make the model apply one change in place of the other.
    void nestedChangeKeepsEachRecord()
    {
        ChatStore store;
        store.setMessages("c1", {msg("a", 1), msg("b", 2), msg("c", 3)});
        bool again = true;
        QObject::connect(&store, &ChatStore::messagesChanged, &store, [&](const QString &channelId) {
            if (channelId == "c1" && again) {
                // Cleared before the nested update, which emits messagesChanged again and would
                // otherwise re-enter this branch without end.
                again = false;
                store.updateMessage("c1", "c", MessagePatch::fromJson(QJsonObject{{"content", "second"}}));
            }
        });
        MessageListModel model(&store, "c1"); // connected after the slot: hears the nested change first
        // The slot runs first and edits c, so the model hears of c while a's signal is still being
        // delivered, and of a afterwards. Each row must end up with its own text.
        store.updateMessage("c1", "a", MessagePatch::fromJson(QJsonObject{{"content", "first"}}));
        QCOMPARE(model.index(0).data(MessageListModel::ContentRole).toString(), QStringLiteral("first"));
        QCOMPARE(model.index(2).data(MessageListModel::ContentRole).toString(), QStringLiteral("second"));
    }

    void neighbourRules_data()
    {
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<QString>("shown");       // the rows' ids
        QTest::addColumn<QString>("grouped");     // one letter per row: 1 or 0
        QTest::addColumn<QString>("dayStarts");
        const QString sys = "system";
        // From a to b is 299 s, so b joins the group. From b to c is 300 s, so c starts a new one.
        QTest::newRow("299 s apart groups, 300 s does not")
            << QList<Message>{said("a", "u1", "2026-03-02T10:00:00Z"), said("b", "u1", "2026-03-02T10:04:59Z"),
                              said("c", "u1", "2026-03-02T10:09:59Z")}
            << "a b c" << "010" << "100";
        // s has the same sender as b but is a notice, and c follows that notice, so neither is
        // grouped.
        QTest::newRow("another sender or a system notice breaks the group")
            << QList<Message>{said("a", "u1", "2026-03-02T10:00:00Z"), said("b", "u2", "2026-03-02T10:00:10Z"),
                              said("s", "u2", "2026-03-02T10:00:20Z", sys), said("c", "u2", "2026-03-02T10:00:30Z")}
            << "a b s c" << "0000" << "1000";
        // s2 and s3 repeat the sender and text of s1 and are hidden. s4 differs in text and s5 in
        // sender, so both are shown.
        QTest::newRow("identical system notices show once, a different one shows")
            << QList<Message>{said("s1", "bot", "2026-03-02T10:00:00Z", sys, "x joined"),
                              said("s2", "bot", "2026-03-02T10:00:01Z", sys, "x joined"),
                              said("s3", "bot", "2026-03-02T10:00:02Z", sys, "x joined"),
                              said("s4", "bot", "2026-03-02T10:00:03Z", sys, "y joined"),
                              said("s5", "u9", "2026-03-02T10:00:04Z", sys, "y joined")}
            << "s1 s4 s5" << "000" << "100";
        // With s2 hidden, the row above c is s1. That is still a notice, so c is not grouped with
        // a despite the same sender.
        QTest::newRow("a collapsed notice is skipped when grouping")
            << QList<Message>{said("a", "u1", "2026-03-02T10:00:00Z"), said("s1", "b", "2026-03-02T10:00:01Z", sys),
                              said("s2", "b", "2026-03-02T10:00:02Z", sys), said("c", "u1", "2026-03-02T10:00:03Z")}
            << "a s1 c" << "000" << "100";
        // With this message left out, b directly follows a by 10 s and is grouped with it.
        Message gone = said("s", "bot", "2026-03-02T10:00:05Z", sys, "prompt");
        gone.deletedAt = "2026-03-02T10:00:06Z";
        QTest::newRow("a deleted system message is no row and breaks no group")
            << QList<Message>{said("a", "u1", "2026-03-02T10:00:00Z"), gone, said("b", "u1", "2026-03-02T10:00:10Z")}
            << "a b" << "01" << "10";
        // Local midnight between two messages, whatever the time zone of the machine.
        const QDateTime late(QDate(2026, 3, 2), QTime(23, 58));
        const auto iso = [](const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); };
        QTest::newRow("a day separator does not break a group")
            << QList<Message>{said("a", "u1", iso(late)), said("b", "u1", iso(late.addSecs(240)))}
            << "a b" << "01" << "11";
    }

    void neighbourRules()
    {
        QFETCH(QList<Message>, messages);
        QFETCH(QString, shown);
        QFETCH(QString, grouped);
        QFETCH(QString, dayStarts);
        ChatStore store;
        store.setMessages("c1", messages);
        MessageListModel model(&store, "c1");
        // Collected before the extra message below is added, so they describe just the rows of the
        // data set.
        QString g, d;
        for (int i = 0; i < model.rowCount(); ++i) {
            g += model.index(i).data(MessageListModel::GroupedRole).toBool() ? '1' : '0';
            d += model.index(i).data(MessageListModel::DaySeparatorRole).toBool() ? '1' : '0';
        }
        QCOMPARE(modelIds(model).join(' '), shown);
        // Counts hidden messages too, so it matches the input even where fewer rows are shown.
        QCOMPARE(model.allMessages().size(), messages.size());
        // One more message that is no row still tells the store's list grew.
        QSignalSpy counted(&model, &MessageListModel::countChanged), grew(&model, &MessageListModel::allMessagesChanged);
        // A copy with a new id and the same sender, type, text and time. After s5 it is a repeated
        // notice and gives no row, so countChanged must stay silent; in the other data sets it is
        // a new row.
        Message again = *store.messages("c1").last();
        again.id = "again";
        store.addMessage("c1", again);
        const bool isRow = modelIds(model).contains("again");
        QCOMPARE(counted.count(), isRow ? 1 : 0);
        QCOMPARE(grew.count(), 1);
        QCOMPARE(g, grouped);
        QCOMPARE(d, dayStarts);
    }

    // A presence change announces the rows of the people concerned, and only
    // their dot; an agent's row keeps the agent's dot whatever its presence.
    void presenceRole()
    {
        ChatStore store;
        PresenceStore presence;
        store.setMessages("c1", {said("a", "u1", "2026-03-02T10:00:00Z"), said("b", "u2", "2026-03-02T10:00:01Z"),
                                 said("c", "a1", "2026-03-02T10:00:02Z", "agent_response"),
                                 said("d", "u1", "2026-03-02T10:00:03Z"), said("e", "u1", "2026-03-02T10:00:04Z")});
        MessageListModel model(&store, "c1");
        model.setPresence(&presence);
        // Attached after setPresence, so that it records the two presence updates alone.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        presence.applyPresenceUpdate("u1", "online");
        presence.applyPresenceUpdate("a1", "online");
        QStringList runs, dots;
        // Each signal holds the first index, the last index and the roles. u1 owns rows 0, 3 and
        // 4, which makes two runs, 0-0 and 3-4; the update for a1 must add none.
        for (const QList<QVariant> &c : changed) {
            runs << QString("%1-%2").arg(c.at(0).toModelIndex().row()).arg(c.at(1).toModelIndex().row());
            QCOMPARE(c.at(2).value<QList<int>>(), QList<int>{MessageListModel::PresenceRole});
        }
        for (int i = 0; i < model.rowCount(); ++i)
            dots << model.index(i).data(MessageListModel::PresenceRole).toString();
        QCOMPARE(runs, (QStringList{"0-0", "3-4"}));
        // u2 had no update and reads offline. a1 went online, yet its row still says agent.
        QCOMPARE(dots, (QStringList{"online", "offline", "agent", "online", "online"}));
    }

    void dayLabels_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("label");
        // Must stay the same date as the one passed to dayLabel in dayLabels(), since the expected
        // labels are relative to it.
        const QDate today(2026, 3, 2);
        QTest::newRow("today") << today << QString("Aujourd'hui");
        QTest::newRow("yesterday") << today.addDays(-1) << QString("Hier");
        // In the interface's language, whatever the system's.
        QTest::newRow("this year, no year") << QDate(2026, 1, 15) << QString("jeudi 15 janvier");
        // The year appears because it differs from today's, not because of distance: this day is
        // only 62 days back.
        QTest::newRow("last year, with year") << QDate(2025, 12, 30) << QString("mardi 30 décembre 2025");
    }

    void dayLabels()
    {
        QFETCH(QDate, day);
        QFETCH(QString, label);
        QCOMPARE(MessageListModel::dayLabel(day, QDate(2026, 3, 2)), label);
    }

    // Either field is enough to make an agent. The first case has a User sender and still counts
    // because of its message type.
    void agentRule_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("agent");
        QTest::newRow("agent response") << "{\"messageType\":\"agent_response\",\"senderType\":\"User\"}" << true;
        QTest::newRow("agent sender") << "{\"senderType\":\"Agents::Agent\"}" << true;
        QTest::newRow("person") << "{\"senderType\":\"User\"}" << false;
        QTest::newRow("no sender type") << "{\"content\":\"x\"}" << false;
        QTest::newRow("other type") << "{\"senderType\":\"Bot\"}" << false;
    }

    void agentRule()
    {
        QFETCH(QString, json);
        QFETCH(bool, agent);
        ChatStore store;
        Message m = Message::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        // The JSON has no id, and rowOf below needs one to find the row.
        m.id = "m";
        store.setMessages("c1", {m});
        MessageListModel model(&store, "c1");
        QCOMPARE(model.index(0).data(MessageListModel::IsAgentRole).toBool(), agent);
        QCOMPARE(model.rowOf("m"), 0);
        // An unknown id gives -1, which callers must check before using it as a row.
        QCOMPARE(model.rowOf("zz"), -1);
    }

    void channelModel()
    {
        ChatStore store;
        const auto chan = [](const QString &id, const QString &name) {
            return Channel::fromJson(QJsonObject{{"id", id}, {"name", name}});
        };
        store.setChannels({chan("a", "A"), chan("b", "B"), chan("c", "C")});
        ChannelListModel model(&store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Announcements a(&model);
        store.addChannel(chan("d", "D"));
        // A new channel goes in at the top, so the order is now d, a, b, c.
        QCOMPARE(a.inserted.last().at(1).toInt(), 0);
        // The patch holds the name alone; the channel is found by the id passed beside it.
        store.updateChannel("b", Channel::fromJson(QJsonObject{{"name", "B2"}}));
        QCOMPARE(model.index(model.indexOfChannel("b")).data(ChannelListModel::NameRole).toString(), QStringLiteral("B2"));
        store.setUnreadCount("c", 3);
        // The row comes from indexOfChannel, since d's insert moved c from row 2 to row 3.
        QCOMPARE(a.changed.last().at(0).toModelIndex().row(), model.indexOfChannel("c"));
        QCOMPARE(model.index(model.indexOfChannel("c")).data(ChannelListModel::UnreadCountRole).toInt(), 3);
        store.removeChannel("a");
        // The order before this call is d, b, c. The same three channels come back as c, d, b, so
        // this is a pure reordering and must not reset the model.
        store.setChannels({chan("c", "C"), chan("d", "D"), chan("b", "B2")});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0).data(ChannelListModel::IdRole).toString(), QStringLiteral("c"));
        QCOMPARE(a.reset.count(), 0);
    }
};

// Supplies main() for this test program. The class is declared in a source file, so its generated
// meta-object code has to be included after it for the program to link.
QTEST_MAIN(TestModels)
#include "tst_models.moc"
