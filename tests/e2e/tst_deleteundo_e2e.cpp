// Deleting one's message in the signed-in frame, in a real window, against
// the dev instance: the notice "Message supprimé · Annuler" reached by the
// keyboard takes the deletion back before the server hears of it; left alone,
// the deletion reaches the server when the window runs out; a refusal then
// brings the message back with a notice; the preference "ask first" asks in
// a dialog and deletes at once.
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlWarningGuard.h"
#include "QuickItems.h"
#include "Router.h"
#include "SignedInFrame.h"
#include "stores/DeletePreference.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList kTexts{u"Premier message"_s, u"Deuxième message"_s, u"Troisième message"_s, u"Quatrième message"_s};

struct Frame : SignedInFrame {
    Frame()
    {
        seed = [this]() -> QString {
            for (const QString &text : kTexts) {
                int status = 0;
                dev.call("POST", u"/__test/messages"_s, {{"channel_id", channelA}, {"sender_id", me}, {"content", text}},
                         &status);
                if (status != 201)
                    return u"could not post into the channel (%1)"_s.arg(status);
            }
            return {};
        };
    }
    QObject *controller()
    {
        QQuickItem *page = find(u"channel-view"_s);
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }
    bool showChannel()
    {
        if (shell->router()->routeChannelId() != channelA)
            shell->router()->navigate(u"/channels/"_s + channelA);
        return QTest::qWaitFor([&] { return controller() && !controller()->property("loading").toBool(); }, 5000);
    }
    MessagePtr held(const QString &text)
    {
        for (const MessagePtr &m : client->chat.messages(channelA))
            if (m->content == text)
                return m;
        return nullptr;
    }
    // The server's answers to deletions of this message so far.
    QList<int> deletes(const QString &messageId)
    {
        QList<int> out;
        for (const QJsonValue &v : dev.log().value("requests"_L1).toArray()) {
            const QJsonObject r = v.toObject();
            if (r.value("method"_L1).toString() == u"DELETE" && r.value("path"_L1).toString().endsWith(u"/messages/"_s + messageId))
                out << r.value("status"_L1).toInt();
        }
        return out;
    }
    // The row's delete action, as its toolbar button sends it.
    bool requestDelete(const QString &messageId)
    {
        QQuickItem *row = find(u"message-"_s + messageId);
        return row && QMetaObject::invokeMethod(row, "deleteRequested", Q_ARG(QString, messageId));
    }
    // Shown or not.
    QQuickItem *notice()
    {
        QQuickItem *item = findItem(window.contentItem(), u"delete-undo-notice"_s, false);
        if (!item)
            qFatal("no delete-undo-notice");
        return item;
    }
    QQuickItem *overlayItem(const QString &name) { return findItem(window.contentItem(), name, true); }
};

} // namespace

class TestDeleteUndoE2e : public QObject {
    Q_OBJECT
    FakeHost m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<Frame> m_frame;
    std::unique_ptr<QmlWarningGuard> m_warnings;

private Q_SLOTS:
    void initTestCase()
    {
        HostBridge::setCurrent(&m_host);
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
        m_frame = std::make_unique<Frame>();
        const QString failure = m_frame->open();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_frame->showChannel());
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->held(kTexts.last()) && m_frame->find(u"message-"_s + m_frame->held(kTexts.last())->id),
                                 5000);
    }
    void cleanupTestCase()
    {
        m_frame.reset();
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }
    void init() { m_warnings = std::make_unique<QmlWarningGuard>(); }
    void cleanup()
    {
        QTest::qWait(50);
        QVERIFY2(m_warnings->clean(), qPrintable(m_warnings->report()));
        m_warnings.reset();
    }

    // The notice is announced as an alert and "Annuler" is reached with
    // Shift+Tab from the composer and pressed with Space: the message is
    // back and the server never hears of the deletion.
    void undoByKeyboard()
    {
        Frame &f = *m_frame;
        const QString id = f.held(kTexts.at(1))->id;
        QVERIFY(f.requestDelete(id));
        QTRY_VERIFY(f.held(kTexts.at(1)) == nullptr); // shown deleted at once
        QQuickItem *notice = f.notice();
        QTRY_VERIFY(notice->isVisible());
        QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(notice);
        QVERIFY(alert);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), u"Message supprimé"_s);

        QQuickItem *composer = f.find(u"message-composer"_s);
        QVERIFY(composer);
        QMetaObject::invokeMethod(composer, "focusEditor");
        QTRY_VERIFY(f.focusIn(u"message-composer"_s));
        bool reached = false;
        for (int i = 0; i < 30 && !reached; ++i) {
            QTest::keyClick(&f.window, Qt::Key_Backtab, Qt::ShiftModifier);
            reached = f.focusIn(u"delete-undo"_s);
        }
        QVERIFY2(reached, qPrintable(f.focusName()));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(f.find(u"delete-undo"_s));
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), u"Annuler la suppression"_s);
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_VERIFY(f.held(kTexts.at(1)) != nullptr);
        QVERIFY(!f.client->chat.message(f.channelA, id)->isDeleted());
        QTRY_VERIFY(!notice->isVisible());
        QTest::qWait(5500);
        QVERIFY(f.deletes(id).isEmpty());
    }

    // Left alone, the deletion reaches the server when the window runs out.
    void sentWhenTheWindowRunsOut()
    {
        Frame &f = *m_frame;
        const QString id = f.held(kTexts.at(2))->id;
        QVERIFY(f.requestDelete(id));
        QQuickItem *notice = f.notice();
        QTRY_VERIFY(notice->isVisible());
        QTest::qWait(2500);
        QVERIFY(f.deletes(id).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.deletes(id).size(), 1, 6000);
        QVERIFY(f.deletes(id).first() < 300);
        QTRY_VERIFY(!notice->isVisible());
        QVERIFY(f.client->chat.message(f.channelA, id)->isDeleted());
    }

    // The server refuses when the window has run out: the message is back
    // and its row says the server refused.
    void refusedAfterwards()
    {
        Frame &f = *m_frame;
        const QString id = f.held(kTexts.at(0))->id;
        int status = 0;
        f.dev.call("POST", u"/__test/faults"_s,
                   {{"path", u"/elvent/api/v1/channels/%1/messages/%2"_s.arg(f.channelA, id)}, {"method", "DELETE"},
                    {"status", 403}},
                   &status);
        QCOMPARE(status, 200);
        QVERIFY(f.requestDelete(id));
        QTRY_VERIFY(f.client->chat.message(f.channelA, id)->isDeleted());
        QTRY_COMPARE_WITH_TIMEOUT(f.deletes(id), QList<int>{403}, 8000);
        QTRY_VERIFY(!f.client->chat.message(f.channelA, id)->isDeleted());
        QCOMPARE(f.client->chat.message(f.channelA, id)->content, kTexts.at(0));
        QCOMPARE(f.controller()->property("refusedMessageId").toString(), id);
        QVERIFY(f.controller()->property("refusalText").toString().contains(u"refusé"_s));
        f.dev.call("DELETE", u"/__test/faults"_s);
    }

    // With "ask first" on, the row's delete asks; the way out keeps the
    // message, the action deletes it at once without a window.
    void askedFirst()
    {
        Frame &f = *m_frame;
        QVERIFY(DeletePreference::setAsksFirst(m_storage.get(), true));
        const QString id = f.held(kTexts.at(3))->id;
        QVERIFY(f.requestDelete(id));
        QQuickItem *keep = nullptr;
        QTRY_VERIFY((keep = f.overlayItem(u"confirm-keep"_s)) && keep->isVisible());
        QTRY_VERIFY(keep->hasActiveFocus());
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_VERIFY(!keep->isVisible());
        QVERIFY(!f.client->chat.message(f.channelA, id)->isDeleted());
        QVERIFY(f.requestDelete(id));
        QQuickItem *action = nullptr;
        QTRY_VERIFY((action = f.overlayItem(u"confirm-action"_s)) && action->isVisible());
        action->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_VERIFY(f.client->chat.message(f.channelA, id)->isDeleted());
        QVERIFY(!f.notice()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(f.deletes(id).size(), 1, 2000);
        QVERIFY(DeletePreference::setAsksFirst(m_storage.get(), false));
    }
};

int main(int argc, char **argv)
{
    // A real window system when one can be started here.
    XDisplay display;
    useRealWindowSystem(display);
    QGuiApplication app(argc, argv);
    TestDeleteUndoE2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deleteundo_e2e.moc"
