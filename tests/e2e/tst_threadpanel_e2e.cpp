// The thread panel in the signed-in frame, in a real window (xcb on its own
// Xvfb display, software scene graph): opened from a message's reply count
// and from its toolbar, the keyboard in its composer, a draft of its own,
// F6 through it, Escape back to the message, full width in a narrow window.
#include "AccessibleTree.h"
#include "DevInstance.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlWarningGuard.h"
#include "QuickItems.h"
#include "Router.h"
#include "SignedInFrame.h"
#include "stores/ChatStore.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

// One signed-in frame serves all the tests, in declaration order, around a thread seeded before
// the frame is used. The tests act through key, mouse and wheel events, or call openThread and
// closeThread on the page state where the gesture is not the point, then read QML properties and
// the chat store. Each test starts on channel A with the panel closed, so a test that goes
// elsewhere must navigate back and close the thread before it ends. Messages posted by one test
// stay for the next.
class TestThreadPanelE2e : public QObject {
    Q_OBJECT
    FakeHost m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
    // On the heap so that it can be built after the host and storage are set, and destroyed before
    // they are taken away.
    std::unique_ptr<SignedInFrame> m_frame;
    std::unique_ptr<QmlWarningGuard> m_warnings;
    QString m_parent;

    // Looked up on each call and null while no channel page exists, so a wait can poll it across a
    // navigation. Keeping the pointer instead could leave it dangling.
    QObject *controller()
    {
        QQuickItem *page = m_frame->find(u"channel-view"_s);
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }
    QObject *pageState() { return controller() ? controller()->property("pageState").value<QObject *>() : nullptr; }
    QQuickItem *panel() { return m_frame->find(u"thread-panel"_s); }
    // Width counts as well as visibility: a panel that is visible but 0 wide is taken as closed.
    bool panelShown()
    {
        QQuickItem *p = panel();
        return p && p->isVisible() && p->width() > 0;
    }
    // A click once the item has stopped moving (the list settles after loads).
    void click(QQuickItem *item)
    {
        QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // Samples the centre every 100 ms until two samples agree, for about 2 seconds at most,
        // then clicks the last one. A click at the first position could land on whatever row had
        // moved there.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(100);
            const QPointF now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (now == at)
                break;
            at = now;
        }
        QTest::mouseMove(&m_frame->window, at.toPoint());
        QTest::mouseClick(&m_frame->window, Qt::LeftButton, {}, at.toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Host and storage are shared pointers for the whole process, so both are set before the
        // frame that may ask for them is built.
        HostBridge::setCurrent(&m_host);
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
        m_frame = std::make_unique<SignedInFrame>();
        SignedInFrame &f = *m_frame;
        // A callback, because the channel and user ids it needs are read from the frame when it
        // runs. It follows the convention of open(): an empty string is success, other text is the
        // reason for failure.
        f.seed = [this, &f]() -> QString {
            m_parent = f.dev.call("POST", u"/__test/messages"_s,
                                  {{"channel_id", f.channelA}, {"sender_id", f.dev.otherUser()},
                                   {"content", u"On en parle dans le fil ?"_s}})
                           .value("id"_L1).toString();
            for (int i = 0; i < 2; ++i)
                f.dev.call("POST", u"/__test/messages"_s,
                           {{"channel_id", f.channelA}, {"sender_id", f.dev.otherUser()},
                            {"content", u"Réponse %1"_s.arg(i + 1)}, {"parent_id", m_parent}});
            return m_parent.isEmpty() ? u"no parent"_s : QString();
        };
        const QString failure = f.open();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        f.client->chat.setAccount({f.dev.baseUrl(), f.me});
        f.shell->router()->navigate(u"/channels/"_s + f.channelA);
        QTRY_VERIFY_WITH_TIMEOUT(controller() && !controller()->property("loading").toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(u"message-"_s + m_parent) != nullptr, 5000);
        // Waits until the page has put the focus in its composer; a late focus change could
        // otherwise take the keyboard from the first test.
        QTRY_VERIFY_WITH_TIMEOUT(f.focusIn(u"message-composer"_s), 5000);
    }
    void cleanupTestCase()
    {
        // Reverse of the setup: the frame goes while storage and host are still in place.
        m_frame.reset();
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }
    void init() { m_warnings = std::make_unique<QmlWarningGuard>(); }
    void cleanup()
    {
        // Gives warnings raised just after the last step time to arrive, so they count against the
        // test that caused them and not the next one.
        QTest::qWait(50);
        QVERIFY2(m_warnings->clean(), qPrintable(m_warnings->report()));
        m_warnings.reset();
    }

    // The reply count opens the thread: parent and replies, the keyboard in
    // its composer, a draft under the thread's key; Escape closes it and the
    // focus is back on the message; the draft comes back with the thread.
    void replyCountOpensTheThread()
    {
        SignedInFrame &f = *m_frame;
        QQuickItem *row = f.find(u"message-"_s + m_parent);
        QVERIFY(row);
        QQuickItem *count = findItem(row, u"reply-count"_s, true);
        QVERIFY(count);
        // Only the two seeded replies exist yet. activityEntryOpensTheThread adds two more to the
        // same parent, so this test has to run before it.
        QCOMPARE(count->property("text").toString(), u"2 réponses"_s);
        click(count);
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 5000);
        QObject *thread = panel()->property("thread").value<QObject *>();
        QVERIFY(thread);
        QTRY_VERIFY_WITH_TIMEOUT(!thread->property("loading").toBool(), 10000);
        // The message is built after the wait has run out, so it names the item that held the
        // focus at the end.
        QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(u"thread-composer"_s), qPrintable(f.focusName()), 3000);
        QQuickItem *parentRow = f.find(u"thread-parent"_s);
        QVERIFY(parentRow && parentRow->isVisible());
        QCOMPARE(parentRow->property("content").toString(), u"On en parle dans le fil ?"_s);
        QTRY_COMPARE(f.find(u"thread-reply-count"_s)->property("text").toString(), u"2 réponses"_s);
        // What a screen reader meets: the named panel, its close button, its rows; every text read.
        {
            // The tree is needed for this block only; it is switched off again at the end so the
            // remaining steps run without it.
            AccessibleTree tree;
            const QVariantMap pane = AccessibleTree::node(panel());
            QCOMPARE(pane.value(u"name"_s).toString(), u"Fil de discussion"_s);
            QCOMPARE(pane.value(u"role"_s).toInt(), int(QAccessible::Pane));
            const QStringList names = AccessibleTree::names(panel());
            QVERIFY2(names.contains(u"Fermer le fil"_s), qPrintable(names.join(u" | ")));
            QVERIFY2(names.contains(u"Réponses du fil"_s), qPrintable(names.join(u" | ")));
            // Both seeded replies come from the same sender, so at least two names must start with
            // that sender's name. The parent has the same sender and may add a third, hence no
            // exact count.
            QVERIFY2(std::count_if(names.cbegin(), names.cend(), [](const QString &n) { return n.startsWith(u"Julien Moreau"_s); }) >= 2,
                     qPrintable(names.join(u" | ")));
            QVERIFY2(AccessibleTree::unreadTexts(panel()).isEmpty(), qPrintable(AccessibleTree::unreadTexts(panel()).join(u" | ")));
            AccessibleTree::setActive(false);
        }

        // For a look at it: ELVENT_SHOT_DIR=... writes the panel as it shows.
        if (qEnvironmentVariableIsSet("ELVENT_SHOT_DIR"))
            saveShot(f.window, qEnvironmentVariable("ELVENT_SHOT_DIR") + u"/thread-panel.png"_s, 300);
        f.type(u"brouillon"_s);
        // The key joins channel and parent. The same call without a parent gives the channel's own
        // draft, which must not receive the text.
        const QString key = ChatStore::draftKey(f.channelA, m_parent);
        QTRY_VERIFY_WITH_TIMEOUT(f.client->chat.drafts().value(key).contains(u"brouillon"_s), 3000);
        QVERIFY(!f.client->chat.drafts().value(ChatStore::draftKey(f.channelA)).contains(u"brouillon"_s));

        // F6 from the panel goes around the frame and comes back to it.
        bool back = false;
        // The first press never counts, even if the focus is still in the panel after it: from the
        // second press on, being in the panel means the focus came round. Eight presses bound the
        // search.
        for (int i = 0; i < 8 && !back; ++i) {
            QTest::keyClick(&f.window, Qt::Key_F6);
            QTest::qWait(50);
            back = i > 0 && f.focusIn(u"thread-panel"_s);
        }
        QVERIFY2(back, qPrintable(f.focusName()));
        // F6 may stop on another part of the panel, so the editor is focused explicitly before
        // Escape is tried from it.
        f.find(u"thread-composer"_s)->metaObject()->invokeMethod(f.find(u"thread-composer"_s), "focusEditor");
        QTRY_VERIFY(f.focusIn(u"thread-composer"_s));

        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(), 3000);
        QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(u"message-"_s + m_parent), qPrintable(f.focusName()), 3000);

        // Opened again from the toolbar: the thread's own draft is back.
        QQuickItem *again = f.find(u"message-"_s + m_parent);
        // The pointer has to rest on the row first: the toolbar button is then polled for, as it
        // may appear only on hover.
        QTest::mouseMove(&f.window, again->mapToScene(QPointF(again->width() / 2, again->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(findItem(again, u"toolbar-thread"_s, true) != nullptr, 3000);
        click(findItem(again, u"toolbar-thread"_s, true));
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 5000);
        QQuickItem *editor = findItem(f.find(u"thread-composer"_s), u"rich-editor-field"_s, true);
        QVERIFY(editor);
        // The text property of a rich editor may hold markup, so the length is accepted as well:
        // "brouillon" has 9 characters.
        QTRY_VERIFY_WITH_TIMEOUT(editor->property("text").toString().contains(u"brouillon"_s)
                                     || editor->property("length").toInt() >= 9, 3000);
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(), 3000);
    }

    // The long thread opens at its newest reply; scrolled to the top by the
    // person, older pages come in above without the view jumping away.
    void longThreadPagesAsThePersonScrollsUp()
    {
        SignedInFrame &f = *m_frame;
        QString direction;
        for (const Channel &c : f.client->chat.channels())
            if (c.name == u"direction"_s)
                direction = c.id;
        QVERIFY(!direction.isEmpty());
        f.shell->router()->navigate(u"/channels/"_s + direction);
        // Checking loading alone could pass at once on the previous channel's controller, which
        // finished long ago; the channel id shows that the new page is the one being asked.
        QTRY_VERIFY_WITH_TIMEOUT(controller() && controller()->property("channelId").toString() == direction
                                     && !controller()->property("loading").toBool(), 10000);
        QString longThread;
        // A hundred replies guarantee a full second page after the first 50, which the count check
        // further down relies on.
        for (const MessagePtr &m : f.client->chat.messages(direction))
            if (m->threadRepliesCount >= 100)
                longThread = m->id;
        QVERIFY(!longThread.isEmpty());
        // Called directly, so the message's row need not be scrolled into view.
        QMetaObject::invokeMethod(pageState(), "openThread", Q_ARG(QString, longThread));
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 5000);
        QObject *thread = panel()->property("thread").value<QObject *>();
        QTRY_VERIFY_WITH_TIMEOUT(!thread->property("loading").toBool(), 10000);
        QQuickItem *list = f.find(u"thread-replies"_s);
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->property("atYEnd").toBool(), 3000);
        // Exactly one page: opening at the newest reply must not already fetch older ones.
        QCOMPARE(list->property("count").toInt(), 50);
        // The person turns the wheel up to the top: a page comes in above.
        ulong stamp = 1000;
        // Each turn sends 240, two notches of 120, upwards. The loop stops as soon as the count
        // leaves 50, or after 60 turns, so a list that never loads fails below and does not hang.
        for (int i = 0; i < 60 && list->property("count").toInt() == 50; ++i) {
            const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
            QTest::mouseMove(&f.window, at.toPoint());
            QWheelEvent wheel(at, f.window.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // A hand-built event has no time of its own; these rise by 100 ms a turn, 1100, 1200
            // and so on, like a steady hand on the wheel.
            wheel.setTimestamp(stamp += 100);
            QGuiApplication::sendEvent(&f.window, &wheel);
            QTest::qWait(60);
        }
        // The first 50 plus a full page of 50 make 100. The scroll position in the message tells a
        // list that never reached the top from one that reached it without loading.
        QTRY_VERIFY2_WITH_TIMEOUT(list->property("count").toInt() >= 100,
                                  qPrintable(u"count %1, contentY %2, originY %3"_s.arg(list->property("count").toInt())
                                                 .arg(list->property("contentY").toReal()).arg(list->property("originY").toReal())),
                                  5000);
        QTest::qWait(300);
        // After a pause for the layout to settle, the view must still be away from the end; a jump
        // to the newest reply when the page came in would show here.
        QVERIFY(!list->property("atYEnd").toBool());
        QMetaObject::invokeMethod(pageState(), "closeThread");
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(), 3000);
        f.shell->router()->navigate(u"/channels/"_s + f.channelA);
        QTRY_VERIFY_WITH_TIMEOUT(controller() && controller()->property("channelId").toString() == f.channelA
                                     && !controller()->property("loading").toBool(), 10000);
    }

    // A thread the person took part in gets a reply while another channel
    // shows: its activity entry, pressed with Space, opens the channel with
    // the thread beside it and the keyboard in the thread's composer.
    void activityEntryOpensTheThread()
    {
        SignedInFrame &f = *m_frame;
        // The person's own reply makes them a participant. It must be known to the store before
        // the other user's reply arrives, because that one is expected to count as unread for this
        // reason.
        f.dev.call("POST", u"/__test/messages"_s,
                   {{"channel_id", f.channelA}, {"sender_id", f.me}, {"content", u"J'en suis"_s}, {"parent_id", m_parent}});
        QTRY_VERIFY_WITH_TIMEOUT(f.client->chat.tookPartIn(m_parent), 5000);
        // Leaves channel A so that the thread is not on show when the reply comes; an open thread
        // would count it as seen.
        f.shell->router()->navigate(u"/channels/"_s + f.direct);
        QTRY_VERIFY_WITH_TIMEOUT(controller() && controller()->property("channelId").toString() == f.direct
                                     && !controller()->property("loading").toBool(), 10000);
        f.dev.call("POST", u"/__test/messages"_s,
                   {{"channel_id", f.channelA}, {"sender_id", f.dev.otherUser()}, {"content", u"Et toi ?"_s},
                    {"parent_id", m_parent}});
        QTRY_COMPARE_WITH_TIMEOUT(f.client->chat.unreadThreadCount(), 1, 5000);

        f.shell->layout()->setSection(u"activity"_s);
        QQuickItem *entry = nullptr;
        // The entry is assigned inside the condition, so each retry looks it up afresh, and a null
        // one never reaches isVisible().
        QTRY_VERIFY_WITH_TIMEOUT((entry = f.find(u"activity-thread"_s)) && entry->isVisible(), 3000);
        {
            AccessibleTree tree;
            const QVariantMap node = AccessibleTree::node(entry);
            QCOMPARE(node.value(u"role"_s).toInt(), int(QAccessible::Button));
            // The thread holds four replies by now, two seeded and two posted here, yet the name
            // must end in one: it tells what is unread, not the total.
            QVERIFY2(node.value(u"name"_s).toString().endsWith(u"1 réponse"_s), qPrintable(node.value(u"name"_s).toString()));
            AccessibleTree::setActive(false);
        }
        // Focus is given as if by Tab, so that Space is tested on the entry as a keyboard user
        // would reach it.
        entry->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(f.shell->router()->routeChannelId(), f.channelA, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 5000);
        QCOMPARE(pageState()->property("threadParentId").toString(), m_parent);
        QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(u"thread-composer"_s), qPrintable(f.focusName()), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f.client->chat.unreadThreadCount(), 0, 3000);

        // Closed, then asked for again from the same route: it opens again.
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(), 3000);
        // The path is the one already current, so this checks that a repeated navigation is acted
        // on and not dropped as no change.
        f.shell->router()->navigate(f.shell->router()->path());
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 5000);
        QMetaObject::invokeMethod(pageState(), "closeThread");
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(), 3000);
        f.shell->layout()->setSection(u"home"_s);
        // Back to the plain channel route, without the thread, for the next test.
        f.shell->router()->navigate(u"/channels/"_s + f.channelA);
    }

    // In a window below 1024 px the thread takes the whole page; back above, it stands beside the channel.
    void narrowWindowGivesTheThreadThePage()
    {
        SignedInFrame &f = *m_frame;
        QMetaObject::invokeMethod(pageState(), "openThread", Q_ARG(QString, m_parent));
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 5000);
        QQuickItem *page = f.find(u"channel-view"_s);
        // The wide state is checked first, so the change at 900 px is known to come from the
        // resize.
        QVERIFY(panel()->width() < page->width() / 2);
        // Window and root item are both resized, the root's width by hand, so the layout does not
        // depend on the one following the other. 900 and 1200 lie on either side of the 1024
        // limit.
        f.window.resize(900, 800);
        f.root->setWidth(900);
        QTRY_COMPARE_WITH_TIMEOUT(panel()->width(), page->width(), 3000);
        if (qEnvironmentVariableIsSet("ELVENT_SHOT_DIR"))
            saveShot(f.window, qEnvironmentVariable("ELVENT_SHOT_DIR") + u"/thread-panel-narrow.png"_s, 300);
        // Equal widths alone would also fit a panel laid over the page; the channel's list must no
        // longer be found either.
        QTRY_VERIFY(!f.find(u"message-list"_s));
        f.window.resize(1200, 800);
        f.root->setWidth(1200);
        QTRY_VERIFY_WITH_TIMEOUT(panel()->width() < page->width() / 2, 3000);
        QMetaObject::invokeMethod(pageState(), "closeThread");
        QTRY_VERIFY_WITH_TIMEOUT(!panelShown(), 3000);
    }
};

int main(int argc, char **argv)
{
    // The window system is settled before the application object exists, since the platform cannot
    // be changed afterwards. Declared first, the display also outlives the application and the
    // test's windows.
    XDisplay display;
    useRealWindowSystem(display);
    QGuiApplication app(argc, argv);
    TestThreadPanelE2e test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threadpanel_e2e.moc"
