// The unread page in the signed-in frame against the dev instance, in a real
// window when one can be started: channels with unread messages newest first,
// a bounded number of messages each with the way to the rest, a message that
// opens its channel, a channel read elsewhere leaving, a new message coming
// in, marking one channel and all read (on the server too), and the keys.
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlWarningGuard.h"
#include "QuickItems.h"
#include "Router.h"
#include "ShellState.h"
#include "SignedInFrame.h"
#include "TestWait.h"
#include "UnreadModel.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QList<QQuickItem *> itemsNamed(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> found;
    if (!from)
        return found;
    for (QQuickItem *child : from->childItems()) {
        if (child->objectName() == name && child->isVisible())
            found.append(child);
        found += itemsNamed(child, name);
    }
    return found;
}

} // namespace

class TestUnreadE2e : public QObject {
    Q_OBJECT

    FakeHost m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
    SignedInFrame m_frame;
    QString m_other;

    QJsonObject post(const QString &channelId, const QString &content)
    {
        return m_frame.dev.call("POST", u"/__test/messages"_s,
                                {{"channel_id", channelId}, {"sender_id", m_other}, {"content", content}});
    }
    UnreadModel *model()
    {
        QQuickItem *list = m_frame.find(u"unread-list"_s);
        return list ? qobject_cast<UnreadModel *>(list->property("model").value<QObject *>()) : nullptr;
    }
    int rowOf(const QString &channelId)
    {
        UnreadModel *m = model();
        for (int i = 0; m && i < m->rowCount(); ++i)
            if (m->items().at(i).channelId == channelId)
                return i;
        return -1;
    }
    int serverUnread(const QString &channelId)
    {
        auto reading = m_frame.client->catalogue.channels.unreadCounts();
        const UnreadCounts counts = waitTask(std::move(reading));
        return counts.unreadCounts.value(channelId);
    }

    // The row is laid out inside the message list's visible area.
    bool shownInList(const QString &rowName)
    {
        QQuickItem *row = m_frame.find(rowName);
        QQuickItem *list = m_frame.find(u"message-list"_s);
        if (!row || !list || !row->isVisible())
            return false;
        const QRectF r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        return r.height() > 0 && view.intersects(r);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
        const QString error = m_frame.open();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_other = m_frame.dev.otherUser();
    }

    void cleanupTestCase()
    {
        m_frame.root.reset();
        LocalStorage::setShared(nullptr);
    }

    void listsNewestFirstWithBoundedMessages()
    {
        QmlWarningGuard guard;
        // The frame opened a channel at first: leave it before anything comes in.
        m_frame.shell->router()->navigate(u"/unread"_s);
        QTRY_VERIFY(m_frame.find(u"unread-page"_s));
        // 25 in the public channel, then 2 in the direct one, which thus
        // holds the newest message.
        for (int i = 1; i <= 25; ++i)
            post(m_frame.channelA, u"Message numéro %1"_s.arg(i));
        QVERIFY(!post(m_frame.direct, u"Tu as vu ?"_s).value(u"id"_s).toString().isEmpty());
        post(m_frame.direct, u"Réponds quand tu peux"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame.client->chat.unreadCounts().value(m_frame.channelA) >= 25, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_frame.client->chat.unreadCounts().value(m_frame.direct) >= 2, 10000);
        QTRY_VERIFY(model() && rowOf(m_frame.channelA) >= 0 && rowOf(m_frame.direct) >= 0);
        QVERIFY(rowOf(m_frame.direct) < rowOf(m_frame.channelA));
        // The public channel shows its newest 20 and the way to the other 5.
        QTRY_COMPARE(model()->items().at(rowOf(m_frame.channelA)).messages.size(), UnreadModel::PerChannel);
        const QVariantList shown = model()->items().at(rowOf(m_frame.channelA)).messages;
        QCOMPARE(shown.first().toMap().value(u"content"_s).toString(), u"Message numéro 6"_s);
        QCOMPARE(shown.last().toMap().value(u"content"_s).toString(), u"Message numéro 25"_s);
        QTRY_COMPARE(model()->items().at(rowOf(m_frame.direct)).messages.size(), 2);
        const int hidden = m_frame.client->chat.unreadCounts().value(m_frame.channelA) - UnreadModel::PerChannel;
        const QString moreText = u"Voir les %1 autres dans le canal"_s.arg(hidden);
        bool moreShown = false;
        for (QQuickItem *more : itemsNamed(m_frame.find(u"unread-list"_s), u"unread-more"_s))
            moreShown = moreShown || more->property("text").toString() == moreText;
        QVERIFY2(moreShown, qPrintable(moreText));
        if (!qEnvironmentVariableIsEmpty("ELVENT_SHOT_DIR"))
            saveShot(m_frame.window, qEnvironmentVariable("ELVENT_SHOT_DIR") + u"/unread.png"_s, 300);
    }

    void followsReadsAndNewMessages()
    {
        QmlWarningGuard guard;
        QVERIFY(rowOf(m_frame.direct) >= 0);
        // Read on another device: the row leaves.
        const QString newest = model()->items().at(rowOf(m_frame.direct)).messages.last().toMap().value(u"id"_s).toString();
        auto marking = m_frame.client->catalogue.channels.markRead(m_frame.direct, newest);
        waitTask(std::move(marking));
        QTRY_COMPARE_WITH_TIMEOUT(rowOf(m_frame.direct), -1, 10000);
        // A new message in it: it comes back, first, with that message.
        post(m_frame.direct, u"Encore moi"_s);
        QTRY_COMPARE_WITH_TIMEOUT(rowOf(m_frame.direct), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model()->items().at(0).messages.size(), 1, 10000);
        QCOMPARE(model()->items().at(0).messages.first().toMap().value(u"content"_s).toString(), u"Encore moi"_s);
        // More unread in a shown channel: fetched again.
        post(m_frame.channelA, u"Numéro 26"_s);
        QTRY_COMPARE_WITH_TIMEOUT(model()->items().at(rowOf(m_frame.channelA)).messages.last().toMap()
                                      .value(u"content"_s).toString(), u"Numéro 26"_s, 10000);
    }

    void keysReachAndOpenAMessage()
    {
        QmlWarningGuard guard;
        QQuickItem *markAll = m_frame.find(u"unread-mark-all"_s);
        QVERIFY(markAll);
        markAll->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(markAll->hasActiveFocus());
        // Down: the first channel's "Marquer comme lu", then its first message.
        QTest::keyClick(&m_frame.window, Qt::Key_Down);
        QTRY_COMPARE(m_frame.window.activeFocusItem()->objectName(), u"unread-mark-read"_s);
        QTest::keyClick(&m_frame.window, Qt::Key_Tab);
        QTRY_COMPARE(m_frame.window.activeFocusItem()->objectName(), u"unread-message"_s);
        QCOMPARE(m_frame.window.activeFocusItem()->property("title").toString().left(1).isEmpty(), false);
        QTest::keyClick(&m_frame.window, Qt::Key_Return);
        QTRY_COMPARE(m_frame.shell->router()->route(), u"channel"_s);
        QCOMPARE(m_frame.shell->router()->routeChannelId(), m_frame.direct);
        QVERIFY(m_frame.shell->router()->path().contains(u"?message="_s));
        // The channel opens at that message: its row is in the list's view.
        const QString opened = m_frame.shell->router()->routeMessageId();
        QVERIFY(!opened.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(shownInList(u"message-"_s + opened), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame.client->chat.unreadCounts().value(m_frame.direct), 0, 10000);
        // The channel page marks it read; back on the page, it is gone.
        m_frame.shell->router()->navigate(u"/unread"_s);
        QTRY_VERIFY(m_frame.find(u"unread-page"_s) && model());
        QTRY_COMPARE_WITH_TIMEOUT(rowOf(m_frame.direct), -1, 10000);
    }

    void marksReadOnTheServer()
    {
        QmlWarningGuard guard;
        QTRY_VERIFY(rowOf(m_frame.channelA) >= 0);
        model()->markRead(m_frame.channelA);
        QCOMPARE(rowOf(m_frame.channelA), -1);
        QTRY_COMPARE_WITH_TIMEOUT(serverUnread(m_frame.channelA), 0, 10000);
        // And all at once, also channels whose messages were never fetched.
        post(m_frame.channelA, u"Un"_s);
        post(m_frame.direct, u"Deux"_s);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(m_frame.channelA) >= 0 && rowOf(m_frame.direct) >= 0, 10000);
        QQuickItem *markAll = m_frame.find(u"unread-mark-all"_s);
        markAll->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&m_frame.window, Qt::Key_Space);
        QTRY_COMPARE(model()->count(), 0);
        QTRY_VERIFY(m_frame.find(u"unread-empty"_s));
        QTRY_COMPARE_WITH_TIMEOUT(serverUnread(m_frame.channelA) + serverUnread(m_frame.direct), 0, 10000);
    }
};

int main(int argc, char **argv)
{
    XDisplay display;
    useRealWindowSystem(display);
    QGuiApplication app(argc, argv);
    TestUnreadE2e test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unread_e2e.moc"
