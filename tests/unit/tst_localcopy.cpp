/*
 * Checks that the on-disk copy of channels, counts and messages survives a restart, stays within
 * its limits and disappears when it should. Data runs from a snapshot through LocalCopy, which
 * writes in the background, and back through read(), or from a live ChatStore through
 * LocalCopyKeeper. Because writing is asynchronous, a test calls waitForWrites() before it looks
 * at the file or reads it back. The later tests skip the disk: they fill the stores straight from
 * a snapshot and count the signals, the last one then letting ChannelsLoader bring in the server's
 * values. The helpers at the top build the same data on each call, so a second sample() serves as
 * the expected value.
 */
#include "AuthStore.h"
#include "offline/LocalCopy.h"
#include "offline/LocalCopyKeeper.h"
#include "TestWait.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The address sample() is stored under. read() is given an address too, and returns nothing when
// the two differ, as otherInstanceDropped() shows.
const QString Instance = u"https://chat.example.org"_s;

// Goes through Channel::fromJson, so the fields are filled the way parsed JSON fills them. The id
// and name are pasted in without escaping: a quote or backslash in either would make the JSON
// invalid and give a channel built from an empty object.
Channel channel(const QString &id, const QString &name)
{
    return Channel::fromJson(QJsonDocument::fromJson(
                                 QStringLiteral("{\"id\":\"%1\",\"name\":\"%2\",\"channelType\":\"public\","
                                                "\"lastMessageAt\":\"2026-12-01T10:00:00Z\","
                                                "\"lastMessagePreview\":\"dernier mot\",\"isFavorite\":true}")
                                     .arg(id, name)
                                     .toUtf8())
                                 .object());
}

// The number n makes the message and attachment ids unique: n = 4 gives "m4" and "a4". The time is
// the same for all of them, so which message is newest follows from its place in the list, not
// from createdAt. The accent and the emoji make the text more than plain ASCII, which an encoding
// mistake on the way to disk and back would alter.
MessagePtr message(const QString &channelId, int n)
{
    QJsonObject o{{u"id"_s, u"m%1"_s.arg(n)},
                  {u"channelId"_s, channelId},
                  {u"senderId"_s, u"u2"_s},
                  {u"senderName"_s, u"Zoé"_s},
                  {u"content"_s, u"message %1 — é"_s.arg(n)},
                  {u"createdAt"_s, u"2026-12-01T10:00:00Z"_s},
                  {u"reactions"_s, QJsonArray{QJsonObject{{u"emoji"_s, u"👍"_s}, {u"count"_s, 1}, {u"actorIds"_s, QJsonArray{u"u1"_s}}}}},
                  {u"attachments"_s, QJsonArray{QJsonObject{{u"id"_s, u"a%1"_s.arg(n)},
                                                            {u"url"_s, u"/files/a"_s},
                                                            {u"name"_s, u"plan.pdf"_s},
                                                            {u"size"_s, 1234}}}}};
    return std::make_shared<const Message>(Message::fromJson(o));
}

// Numbering starts at 1 and the newest comes last: a count of 3 gives m1, m2, m3.
MessageList messages(const QString &channelId, int count)
{
    MessageList out;
    for (int i = 1; i <= count; ++i)
        out.append(message(channelId, i));
    return out;
}

// c2 comes first in recent although c1 is first in the sidebar, so a test can tell the two orders
// apart. c1 has unread messages and c2 a mention; the other counts are left out of the maps rather
// than stored as zero.
LocalCopySnapshot sample()
{
    LocalCopySnapshot s;
    s.instance = Instance;
    s.user.id = u"u1"_s;
    s.user.displayName = u"Anne"_s;
    s.user.email = u"anne@example.org"_s;
    s.channels = {channel(u"c1"_s, u"général"_s), channel(u"c2"_s, u"projets"_s)};
    s.unread = {{u"c1"_s, 3}};
    s.mentions = {{u"c2"_s, 1}};
    s.recent = {u"c2"_s, u"c1"_s};
    s.messages = {{u"c1"_s, messages(u"c1"_s, 3)}, {u"c2"_s, messages(u"c2"_s, 1)}};
    return s;
}

// Finds the files set aside under a ".damaged-" name. The pattern matches whatever follows that
// marker, so callers check how many there are, not what they are called.
QStringList movedAside(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList({u"*.damaged-*"_s}, QDir::Files);
}

} // namespace

// The slots that touch the disk each have a temporary directory of their own, removed at the end,
// so no test sees another's file.
class TestLocalCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(LocalCopy::defaultFileName());
        {
            // The inner scope destroys the writing object before a second one opens the same path.
            // What is read back then comes from the file and not from something the first object
            // remembered.
            LocalCopy copy(path);
            copy.write(sample());
            copy.waitForWrites();
        }
        // An exact comparison: one extra bit for the group or for others fails it. Qt reports the
        // rights of the owner and those of the current user separately, and here they are the same
        // account, hence both pairs.
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        LocalCopy copy(path);
        const auto back = copy.read(Instance);
        QVERIFY(back);
        const LocalCopySnapshot s = sample();
        QCOMPARE(back->user, s.user);
        QCOMPARE(back->channels, s.channels);
        QCOMPARE(back->unread, s.unread);
        QCOMPARE(back->mentions, s.mentions);
        QCOMPARE(back->recent, s.recent);
        QCOMPARE(back->messages.size(), 2);
        const MessageList c1 = back->messages.value(u"c1"_s);
        QCOMPARE(c1.size(), 3);
        // The lists hold shared pointers, and comparing those would compare addresses, which
        // differ after a reload. The messages themselves are compared instead.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(*c1[i], *s.messages[u"c1"_s][i]);
        QCOMPARE(c1.first()->attachments.first().name, u"plan.pdf"_s);
    }

    // Only the recently opened channels keep messages, their newest ones,
    // and rows still on their way to the server are not the copy's.
    void boundRespected()
    {
        QTemporaryDir dir;
        // Two channels may keep messages, five each. With c3, c1, c2 as the order of opening, c3
        // and c1 are kept and c2 loses its messages.
        LocalCopy copy(dir.filePath(LocalCopy::defaultFileName()), LocalCopy::Limits{2, 5});
        LocalCopySnapshot s = sample();
        s.recent = {u"c3"_s, u"c1"_s, u"c2"_s};
        MessageList c1 = messages(u"c1"_s, 8);
        // Messages are shared as const, so the pending one is made by changing a copy and wrapping
        // that.
        Message temp = *message(u"c1"_s, 99);
        temp.id = u"temp-1"_s;
        temp.sendState = SendState::Pending;
        c1.append(std::make_shared<const Message>(temp));
        s.messages = {{u"c1"_s, c1}, {u"c2"_s, messages(u"c2"_s, 3)}, {u"c3"_s, messages(u"c3"_s, 2)}};
        copy.write(s);
        copy.waitForWrites();
        const auto back = copy.read(Instance);
        QVERIFY(back);
        // The list of recent channels is cut to the same two, so it names no channel whose
        // messages were dropped.
        QCOMPARE(back->recent, (QStringList{u"c3"_s, u"c1"_s}));
        QVERIFY(!back->messages.contains(u"c2"_s));
        QStringList ids;
        for (const MessagePtr &m : back->messages.value(u"c1"_s))
            ids << m->id;
        // c1 held m1 to m8 and then temp-1. If the pending row counted towards the five, m5 to m8
        // would be left; finding m4 as well shows that it is removed before the limit is applied.
        QCOMPARE(ids, (QStringList{u"m4"_s, u"m5"_s, u"m6"_s, u"m7"_s, u"m8"_s}));
        // The limit concerns messages alone: c2 lost its own but is still in the sidebar list.
        QCOMPARE(back->channels.size(), 2);
    }

    // Four kinds of damage, from a file that is no database at all to a sound database with one
    // unreadable record. They are noticed at different stages of reading and must all end the same
    // way.
    void untrustedCopyMovedAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not sqlite") << u"garbage"_s;
        QTest::newRow("unknown version") << u"version"_s;
        QTest::newRow("broken record") << u"record"_s;
        QTest::newRow("truncated") << u"truncated"_s;
    }
    void untrustedCopyMovedAside()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(LocalCopy::defaultFileName());
        {
            LocalCopy copy(path);
            copy.write(sample());
            copy.waitForWrites();
        }
        // Overwrites the whole file, header included, so SQLite has nothing to recognise.
        if (damage == u"garbage") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
        } else if (damage == u"truncated") {
            // Keeps the header and cuts the rest: a file of 40960 bytes becomes 20580. The extra
            // 100 bytes make the end fall inside a page rather than between two. The size check
            // before it makes sure that there is more than one 4096-byte page to cut.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 4096);
            QVERIFY(f.resize(f.size() / 2 + 100));
        } else {
            // A connection under its own name, so that it does not clash with the one LocalCopy
            // uses or with Qt's default connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"damage"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Both changes are valid SQL and leave a file SQLite opens without complaint. The
            // refusal has to come from the copy's own checks: the version number it expects, and
            // the JSON of the first channel, which here stops after the key.
            if (damage == u"version")
                QVERIFY(q.exec(u"PRAGMA user_version = 99"_s));
            else
                QVERIFY(q.exec(u"UPDATE channels SET record = '{\"id\":' WHERE pos = 0"_s));
            // The order matters: the query lets go of the database, the database is closed and its
            // handle cleared, and then the connection is removed. Qt warns that a connection is
            // still in use if a query or handle outlives it.
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(u"damage"_s);
        }
        LocalCopy copy(path);
        // A single bad record is enough for read() to return nothing; the channels that are still
        // readable are not handed out as a partial copy.
        QVERIFY(!copy.read(Instance));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(movedAside(dir).size(), 1);
        // A new copy starts afresh beside it.
        copy.write(sample());
        copy.waitForWrites();
        QVERIFY(copy.read(Instance));
    }

    void otherInstanceDropped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(LocalCopy::defaultFileName());
        LocalCopy copy(path);
        copy.write(sample());
        copy.waitForWrites();
        // Asking for another instance deletes the file, where damage would have set it aside. The
        // last check shows that the loss is final: the instance that wrote the copy no longer
        // finds it either.
        QVERIFY(!copy.read(u"https://other.example.org"_s));
        QVERIFY(!QFile::exists(path));
        QVERIFY(movedAside(dir).isEmpty());
        QVERIFY(!copy.read(Instance));
    }

    // Sign-out: a snapshot still waiting for its pause, or queued for the
    // writer, never brings the copy back once dropped.
    void signOutLeavesNoCopy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(LocalCopy::defaultFileName());
        {
            // An earlier copy that could not be read, moved aside: it holds
            // the same history and goes with the sign-out too.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        }
        // Must come before the read that logs the warning. It also makes the warning compulsory,
        // since QTest fails a test whose announced message does not arrive.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[copy\\] local copy not trusted"_s));
        QVERIFY(!LocalCopy(path).read(Instance));
        QCOMPARE(movedAside(dir).size(), 1);
        LocalCopy copy(path);
        ChatStore chat;
        AuthStore auth;
        auth.setUser(std::make_shared<const CurrentUser>(sample().user));
        // The keeper is given the addresses of copy, chat and auth. They are declared before it
        // and so are destroyed after it.
        LocalCopyKeeper keeper({&copy, &chat, &auth, Instance, 20, 1000});
        chat.setChannels(sample().channels);
        keeper.noteOpened(u"c1"_s);
        chat.setMessageList(u"c1"_s, messages(u"c1"_s, 4));
        // QTRY_VERIFY runs the event loop while it waits, which lets the keeper's delayed write
        // start. The file can exist before its content is complete, hence the waitForWrites() that
        // follows.
        QTRY_VERIFY(QFile::exists(path));
        copy.waitForWrites();
        QCOMPARE(copy.read(Instance)->messages.value(u"c1"_s).size(), 4);

        // Brings about both cases at once: repeated flushes give the writer a run of snapshots,
        // and message 200, added after the last flush, leaves one still waiting.
        for (int i = 0; i < 20; ++i) {
            chat.addMessage(u"c1"_s, message(u"c1"_s, 100 + i));
            keeper.flush();
        }
        chat.addMessage(u"c1"_s, message(u"c1"_s, 200));
        // The keeper is stopped before the file is dropped, so that it has no later snapshot to
        // send. waitForWrites() then lets the writer finish, and the short wait runs the event
        // loop so that a forgotten timer would show itself.
        keeper.stop();
        copy.drop();
        copy.waitForWrites();
        QTest::qWait(60);
        QVERIFY(!QFile::exists(path));
        // Wider than the check above: it also catches SQLite's side files and the copy set aside
        // at the start.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    // Filling the stores from the copy gives the sidebar and the channel what
    // they showed; a list the store already holds is not replaced.
    void fillsStores()
    {
        ChatStore chat;
        PresenceStore presence;
        // Five messages against the single one sample() has for c2, so the size tells which list
        // won: 5 means the store's own was kept, 1 that the copy replaced it.
        chat.setMessageList(u"c2"_s, messages(u"c2"_s, 5));
        LocalCopyKeeper::fill(sample(), &chat, &presence);
        QCOMPARE(chat.channels().size(), 2);
        QCOMPARE(chat.unreadCount(u"c1"_s), 3);
        QCOMPARE(chat.mentionCount(u"c2"_s), 1);
        QCOMPARE(chat.messages(u"c1"_s).size(), 3);
        QCOMPARE(chat.messages(u"c2"_s).size(), 5);
        QCOMPARE(chat.channel(u"c1"_s)->lastMessagePreview, u"dernier mot"_s);
    }

    // A large copy fills the store as one change: the list, the counts and the
    // total are each signalled once, so that nothing listening walks every
    // channel once per channel.
    void largeCopyFillsAsOneChange()
    {
        LocalCopySnapshot copy = sample();
        copy.channels.clear();
        copy.unread.clear();
        copy.mentions.clear();
        // The ids run from c0 to c19999. Multiples of 3 get two unread messages and multiples of 7
        // one mention, so the two sets differ and partly overlap.
        for (int i = 0; i < 20000; ++i) {
            const QString id = u"c"_s + QString::number(i);
            copy.channels.append(channel(id, id));
            if (i % 3 == 0)
                copy.unread.insert(id, 2);
            if (i % 7 == 0)
                copy.mentions.insert(id, 1);
        }
        ChatStore chat;
        PresenceStore presence;
        // The spies are attached before fill(), since they count only what is emitted from then
        // on.
        QSignalSpy channels(&chat, &ChatStore::channelsChanged);
        QSignalSpy unread(&chat, &ChatStore::unreadCountsChanged);
        QSignalSpy mentions(&chat, &ChatStore::mentionCountsChanged);
        QSignalSpy total(&chat, &ChatStore::totalUnreadCountChanged);
        LocalCopyKeeper::fill(copy, &chat, &presence);
        QCOMPARE(channels.count(), 1);
        QCOMPARE(unread.count(), 1);
        QCOMPARE(mentions.count(), 1);
        QCOMPARE(total.count(), 1);
        // There are 6667 multiples of 3 from 0 to 19998, with two unread messages each, which
        // makes 13334.
        QCOMPARE(chat.totalUnreadCount(), 2 * 6667);
        // 19992 is 7 × 2856 and has a mention; 19998 leaves a remainder of 6 and has none.
        QCOMPARE(chat.mentionCount(u"c19998"_s), 0);
        QCOMPARE(chat.mentionCount(u"c19992"_s), 1);
    }

    // The server's list and counts replace the copy's without going back and
    // forth: every count shown moves once, straight to the server's value,
    // and so does the total (recorded at every change the store signals).
    void countsMoveOnceFromCopyToServer()
    {
        LocalCopySnapshot copy = sample();
        copy.channels = {channel(u"a"_s, u"a"_s), channel(u"b"_s, u"b"_s), channel(u"c"_s, u"c"_s),
                         channel(u"d"_s, u"d"_s)};
        // c has no entry and must show 0. The total is 5 + 2 + 1 = 8.
        copy.unread = {{u"a"_s, 5}, {u"b"_s, 2}, {u"d"_s, 1}};
        ChatStore chat;
        PresenceStore presence;
        LocalCopyKeeper::fill(copy, &chat, &presence);
        QCOMPARE(chat.totalUnreadCount(), 8);

        QHash<QString, QList<int>> shown; // per channel, each value it showed
        QList<int> totals{chat.totalUnreadCount()};
        // Adds a value only when it differs from the last one seen, with -1 for a channel that is
        // not listed. Signals that change nothing leave no trace, but a detour does: a going
        // through 0 would read 5, 0, 3.
        auto record = [&] {
            for (const QString &id : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}) {
                const bool listed = chat.channel(id) != nullptr;
                const int value = listed ? chat.unreadCount(id) : -1;
                QList<int> &seen = shown[id];
                if (seen.isEmpty() || seen.last() != value)
                    seen.append(value);
            }
        };
        // Records the starting values before the signals are connected, so the first entry of each
        // history is what the copy showed.
        record();
        QObject::connect(&chat, &ChatStore::channelsChanged, &chat, record);
        QObject::connect(&chat, &ChatStore::unreadCountsChanged, &chat, record);
        // Unlike record, this keeps repeated values, so the length of totals is also the number of
        // times the signal was sent.
        QObject::connect(&chat, &ChatStore::totalUnreadCountChanged, &chat,
                         [&] { totals.append(chat.totalUnreadCount()); });

        // The server: d is gone, e is new, a went down and b up.
        ChannelsLoader::Options options;
        options.chat = &chat;
        options.presence = &presence;
        // These lambdas stand in for the server. They capture nothing, so a suspended coroutine
        // does not depend on the lambda object still being there.
        options.channels = []() -> QCoro::Task<QList<Channel>> {
            co_return QList<Channel>{channel(u"a"_s, u"a"_s), channel(u"b"_s, u"b"_s), channel(u"c"_s, u"c"_s),
                                     channel(u"e"_s, u"e"_s)};
        };
        options.directs = []() -> QCoro::Task<QList<Channel>> { co_return QList<Channel>{}; };
        options.unreadCounts = []() -> QCoro::Task<UnreadCounts> {
            UnreadCounts counts;
            counts.unreadCounts = {{u"a"_s, 3}, {u"b"_s, 4}, {u"c"_s, 0}, {u"e"_s, 2}};
            co_return counts;
        };
        ChannelsLoader loader(options);
        QVERIFY(waitTask(loader.fullLoad()));

        QCOMPARE(shown.value(u"a"_s), (QList<int>{5, 3}));
        QCOMPARE(shown.value(u"b"_s), (QList<int>{2, 4}));
        QCOMPARE(shown.value(u"c"_s), (QList<int>{0}));
        // d goes from 1 straight to unlisted, without first dropping to 0. In the same way e
        // appears with 2 at once; had the list been signalled before the counts, its history would
        // read -1, 0, 2.
        QCOMPARE(shown.value(u"d"_s), (QList<int>{1, -1}));
        QCOMPARE(shown.value(u"e"_s), (QList<int>{-1, 2}));
        // The server's counts add up to 3 + 4 + 0 + 2 = 9, reached with a single signal.
        QCOMPARE(totals, (QList<int>{8, 9}));
    }
};

// Runs the slots under a QCoreApplication, with an event loop but no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalCopy)
#include "tst_localcopy.moc"
