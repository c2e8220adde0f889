// Deleting one's message with a way back, against a real HTTP server on
// 127.0.0.1: the deletion shows at once and reaches the server only when its
// window runs out (or earlier: another deletion, another channel, the page
// going); taking it back sends nothing, even across a restart; a refusal
// brings the message back; what others did meanwhile is kept.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AuthStore.h"
#include "LocalStorage.h"
#include "MessageOperations.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"
#include "stores/DeletePreference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

Message message(const QString &id, const QString &content)
{
    return Message::fromJson(QJsonObject{{"id", id}, {"channelId", "c1"}, {"senderId", "me"}, {"content", content},
                                         {"messageType", "text"}, {"createdAt", "2026-03-02T10:00:00Z"}});
}

constexpr int Window = 300;

struct Fixture {
    QTemporaryDir dir;
    LocalStorage storage{dir.filePath("local.sqlite3")};
    TestHttpServer server;
    AuthStore auth;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    int answer = 204; // to DELETE

    Fixture()
    {
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            if (r.method == "DELETE")
                return {answer, answer == 204 ? QByteArray() : QByteArray("{}")};
            return {404, "{}"};
        });
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = server.baseUrl();
        CurrentUser me;
        me.id = "me";
        auth.setUser(std::make_shared<const CurrentUser>(me));
    }

    // A page's operations over `chat`, which holds m1 and m2 in c1 (and m3 in c2).
    std::unique_ptr<MessageOperations> page(ChatStore &chat)
    {
        chat.setNowText([] { return u"2026-03-02T11:00:00.000Z"_s; }); // someone else's deletions
        if (!chat.hasMessages("c1")) {
            chat.setMessages("c1", {message("m1", "un"), message("m2", "deux")});
            chat.setMessages("c2", {message("m3", "trois")});
        }
        auto ops = std::make_unique<MessageOperations>();
        ops->setServices(catalogue.get(), &chat, &auth);
        ops->setStorage(&storage);
        ops->setUndoWindowMs(Window);
        return ops;
    }

    QStringList deletes() const
    {
        QStringList out;
        for (const auto &r : server.requests())
            if (r.method == "DELETE")
                out << QString::fromUtf8(r.path.mid(r.path.lastIndexOf('/') + 1));
        return out;
    }
    // What local storage still asks to delete.
    int written() const
    {
        int n = 0;
        for (const QString &key : storage.keys(MessageOperations::DeletionsKey))
            n += QJsonDocument::fromJson(storage.get(key).value_or(QString()).toUtf8()).array().size();
        return n;
    }
};

bool deleted(const ChatStore &chat, const QString &id, const QString &channel = u"c1"_s)
{
    return chat.message(channel, id)->isDeleted();
}

} // namespace

class TestDeleteUndo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shown at once, sent when the window runs out, forgotten once answered.
    void sentWhenTheWindowEnds()
    {
        Fixture f;
        ChatStore chat;
        auto ops = f.page(chat);
        ops->deleteMessage("c1", "m1");
        QVERIFY(deleted(chat, "m1"));
        QVERIFY(ops->deleteUndo()->shown());
        QCOMPARE(ops->deleteUndo()->messageId(), u"m1"_s);
        QCOMPARE(f.written(), 1);
        QTest::qWait(Window / 2);
        QVERIFY(f.deletes().isEmpty());
        QTRY_COMPARE(f.deletes(), QStringList{"m1"});
        QVERIFY(!ops->deleteUndo()->shown());
        QTRY_COMPARE(f.written(), 0);
        QVERIFY(deleted(chat, "m1"));
    }

    // Taken back: as before, nothing sent, nothing left on disk for a later run.
    void undoSendsNothing()
    {
        Fixture f;
        ChatStore chat;
        {
            auto ops = f.page(chat);
            ops->deleteMessage("c1", "m2");
            ops->deleteUndo()->undo();
            QVERIFY(!deleted(chat, "m2"));
            QCOMPARE(chat.message("c1", "m2")->content, u"deux"_s);
            QVERIFY(!ops->deleteUndo()->shown());
            QCOMPARE(f.written(), 0);
            QTest::qWait(Window * 2);
        } // the page goes: nothing is pending any more
        ChatStore restarted;
        auto next = f.page(restarted);
        next->restoreUnsent("c1");
        QTest::qWait(200);
        QVERIFY(f.deletes().isEmpty());
        QVERIFY(!deleted(restarted, "m2"));
    }

    // What makes a deletion in its window go at once, and what it leaves.
    void goesEarly_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a second deletion") << "second";
        QTest::newRow("another channel opens") << "channel";
        QTest::newRow("the page goes") << "page";
        QTest::newRow("the notice is dismissed") << "dismiss";
        QTest::newRow("signing out takes the services") << "signout";
    }
    void goesEarly()
    {
        QFETCH(QString, what);
        Fixture f;
        ChatStore chat;
        auto ops = f.page(chat);
        ops->deleteMessage("c1", "m1");
        if (what == "second")
            ops->deleteMessage("c1", "m2");
        else if (what == "channel")
            ops->restoreUnsent("c2");
        else if (what == "page")
            ops.reset();
        else if (what == "signout")
            ops->setServices(nullptr, nullptr, nullptr);
        else
            ops->deleteUndo()->dismiss();
        QTRY_COMPARE(f.deletes(), QStringList{"m1"});
        QVERIFY(deleted(chat, "m1"));
        if (what == "second") {
            // The notice is the second one's, and undoing it leaves the first gone.
            QCOMPARE(ops->deleteUndo()->messageId(), u"m2"_s);
            QVERIFY(ops->undoDelete());
            QVERIFY(!deleted(chat, "m2"));
            QTest::qWait(Window * 2);
            QCOMPARE(f.deletes(), QStringList{"m1"});
        } else if (ops) {
            QVERIFY(!ops->deleteUndo()->shown());
            QVERIFY(!ops->undoDelete());
        }
    }

    // A quit or crash inside the window does not lose the deletion: the next
    // run sends it when a channel opens, and shows the message deleted.
    void survivesAQuit()
    {
        Fixture f;
        f.answer = 503; // the last request of the run gets nowhere
        {
            ChatStore chat;
            auto ops = f.page(chat);
            ops->deleteMessage("c1", "m1");
            ops.reset();
            QTRY_COMPARE(f.deletes().size(), 1);
            QTest::qWait(100);
        }
        QCOMPARE(f.written(), 1);
        f.answer = 204;
        ChatStore restarted;
        auto next = f.page(restarted);
        next->restoreUnsent("c2"); // any channel: all that was left goes
        QVERIFY(deleted(restarted, "m1"));
        QTRY_COMPARE(f.deletes().size(), 2);
        QTRY_COMPARE(f.written(), 0);
        QVERIFY(!next->deleteUndo()->shown());
    }

    // The server's answer after the window: a refusal brings the message back
    // with a notice; "gone already" and "no answer" keep it deleted.
    void serverAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("back");
        QTest::addColumn<int>("keptOnDisk");
        QTest::newRow("refused") << 403 << true << 0;
        QTest::newRow("gone already") << 404 << false << 0;
        QTest::newRow("no answer") << 503 << false << 1;
    }
    void serverAnswers()
    {
        QFETCH(int, status);
        QFETCH(bool, back);
        QFETCH(int, keptOnDisk);
        Fixture f;
        f.answer = status;
        ChatStore chat;
        auto ops = f.page(chat);
        QSignalSpy refusals(ops.get(), &MessageOperations::refused);
        ops->deleteMessage("c1", "m2");
        QTRY_COMPARE(f.deletes().size(), 1);
        QTest::qWait(150);
        QCOMPARE(refusals.size(), back ? 1 : 0);
        if (back) {
            QCOMPARE(refusals.first().at(1).toString(), u"m2"_s);
            QCOMPARE(refusals.first().at(2).toString(), u"common.deleteRefused"_s);
        }
        QCOMPARE(deleted(chat, "m2"), !back);
        if (back)
            QCOMPARE(chat.message("c1", "m2")->content, u"deux"_s);
        QCOMPARE(f.written(), keptOnDisk);
    }

    // Others act on the message during the window.
    void othersMeanwhile()
    {
        Fixture f;
        ChatStore chat;
        auto ops = f.page(chat);
        // Edited meanwhile: taken back, it shows the newer text.
        ops->deleteMessage("c1", "m1");
        chat.updateMessage("c1", "m1", MessagePatch::fromJson(QJsonObject{{"content", "un, corrigé"}, {"editedAt", "t"}}));
        QVERIFY(deleted(chat, "m1"));
        ops->deleteUndo()->undo();
        QVERIFY(!deleted(chat, "m1"));
        QCOMPARE(chat.message("c1", "m1")->content, u"un, corrigé"_s);
        // Deleted by someone else meanwhile: stays deleted whatever the
        // person does, and nothing more is asked of the server.
        ops->deleteMessage("c1", "m2");
        chat.removeMessage("c1", "m2");
        ops->deleteUndo()->undo();
        QVERIFY(deleted(chat, "m2"));
        ops->deleteMessage("c1", "m1");
        chat.removeMessage("c1", "m1");
        QTest::qWait(Window * 2);
        QVERIFY(f.deletes().isEmpty());
        QCOMPARE(f.written(), 0);
    }

    // The person's preference asks first (in the view): then no window.
    void askedFirstGoesAtOnce()
    {
        Fixture f;
        QVERIFY(DeletePreference::setAsksFirst(&f.storage, true));
        ChatStore chat;
        auto ops = f.page(chat);
        QVERIFY(ops->deleteUndo()->asksFirst());
        ops->deleteMessage("c1", "m1");
        QVERIFY(!ops->deleteUndo()->shown());
        QTRY_COMPARE(f.deletes(), QStringList{"m1"});
        QVERIFY(DeletePreference::setAsksFirst(&f.storage, false));
        QVERIFY(!ops->deleteUndo()->asksFirst());
    }
};

QTEST_GUILESS_MAIN(TestDeleteUndo)
#include "tst_deleteundo.moc"
