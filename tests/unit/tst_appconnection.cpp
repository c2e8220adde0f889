// The application's realtime link and the session's token: refresh when the
// server stops the link as unauthorized, reopen on a fresh token, refresh
// before opening with a token about to end. Scripted sockets, manual clock.
#include "realtime/ApplicationConnection.h"
#include "ScriptedCableSocket.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QTest>
#include <QUrlQuery>

namespace {

// A fixed present, in seconds, for comparing with token expiry. It does not move when a test
// advances the manual clock, which drives the timers in milliseconds.
constexpr qint64 kNow = 1'700'000'000;

// One application connection whose session is played by the test.
struct Rig {
    std::shared_ptr<ManualCableClock> clock = std::make_shared<ManualCableClock>();
    // One entry per socket asked for, so the size counts how often the link was opened. The
    // pointers do not own: the factory hands the socket to its caller, so earlier entries may be
    // gone and the helpers below use last().
    QList<ScriptedCableSocket *> sockets;
    ChatStore chat;
    PresenceStore presence;
    QString token = QStringLiteral("t1");
    std::optional<qint64> expiresAt = kNow + 3600;
    bool refreshWorks = true;
    int refreshes = 0;
    // Declared last so that it is destroyed first, while the stores and the fields its callbacks
    // read through `this` still exist. For the same reason a Rig must not be moved.
    std::unique_ptr<ApplicationConnection> app;

    Rig()
    {
        ApplicationConnection::Options o;
        o.baseUrl = QStringLiteral("https://chat.example.org");
        o.accessToken = [this] { return token; };
        o.refresh = [this]() -> QCoro::Task<bool> {
            ++refreshes;
            // A failed refresh is still counted but leaves the token and its expiry as they were.
            if (!refreshWorks)
                co_return false;
            // The number follows the refresh count: the first refresh turns "t1" into "t2", the
            // second gives "t3". A test can thus tell from the token which refresh a link was
            // opened after.
            token = QStringLiteral("t%1").arg(refreshes + 1);
            expiresAt = kNow + 3600;
            co_return true;
        };
        o.accessExpiresAt = [this] { return expiresAt; };
        o.nowSeconds = [] { return kNow; };
        o.clock = clock;
        o.cable.socketFactory = [this] {
            auto s = std::make_unique<ScriptedCableSocket>();
            sockets.append(s.get());
            return s;
        };
        // A constant in place of chance keeps the delays the same from run to run.
        o.cable.random = [] { return 0.0; };
        o.chat = &chat;
        o.presence = &presence;
        app = std::make_unique<ApplicationConnection>(o);
    }
    CableState state() const { return app->connection()->getState(); }
    QString lastToken() const
    {
        // The token travels in the query of the address, so this shows what the socket was really
        // opened with, not what the session holds now.
        return QUrlQuery(sockets.last()->openedUrl).queryItemValue(QStringLiteral("token"));
    }
    void up()
    {
        sockets.last()->serverOpen();
        // An open socket is not yet a connected link; the welcome message makes it one.
        sockets.last()->serverSend({{"type", "welcome"}});
    }
    // The server's answer to a link opened with a token it no longer accepts.
    void stop(const QString &reason)
    {
        sockets.last()->serverOpen();
        // Sent without a welcome, so the link does not count as confirmed. With reconnect false
        // the cable does not retry by itself, which leaves the next step to ApplicationConnection.
        sockets.last()->serverSend({{"type", "disconnect"}, {"reason", reason}, {"reconnect", false}});
    }
};

} // namespace

class TestAppConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serverStop_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("refreshWorks");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("sockets");
        QTest::newRow("unauthorized: refreshed and reopened") << "unauthorized" << true << 1 << 2;
        // Two refreshes within RetryBaseMs: one without delay and one when the wait ends. Both
        // fail, so no second socket is opened.
        QTest::newRow("unauthorized, no answer: tried again later") << "unauthorized" << false << 2 << 1;
        QTest::newRow("another reason: stays stopped") << "invalid_request" << true << 0 << 1;
    }
    void serverStop()
    {
        QFETCH(QString, reason);
        QFETCH(bool, refreshWorks);
        QFETCH(int, refreshes);
        QFETCH(int, sockets);
        Rig rig;
        rig.refreshWorks = refreshWorks;
        rig.app->start();
        rig.clock->advance(100);
        QCOMPARE(rig.sockets.size(), 1);
        rig.stop(reason);
        // Checked before the clock moves, since the stop must show at once, ahead of any refresh.
        QCOMPARE(rig.state(), CableState::Disconnected);
        QVERIFY(rig.app->isStoppedByServer());
        rig.clock->advance(ApplicationConnection::RetryBaseMs);
        QCOMPARE(rig.refreshes, refreshes);
        QCOMPARE(rig.sockets.size(), sockets);
        // Only the row that reopened has a second link; once it is welcomed, the mark of the
        // server's stop must be gone.
        if (sockets == 2) {
            QCOMPARE(rig.lastToken(), QStringLiteral("t2"));
            rig.up();
            QCOMPARE(rig.state(), CableState::Connected);
            QVERIFY(!rig.app->isStoppedByServer());
        }
    }

    // A refreshed token keeps being refused: each refresh waits longer than
    // the one before instead of spinning.
    void repeatedRefusalsBackOff()
    {
        Rig rig;
        rig.app->start();
        rig.clock->advance(100);
        rig.stop("unauthorized");
        // Advancing by zero runs what is already due: the first refresh after a refusal has no
        // wait.
        rig.clock->advance(0);
        QCOMPARE(rig.refreshes, 1);
        rig.stop("unauthorized");
        // Stopping one millisecond short and then adding it pins the exact delay. The waits are 0,
        // then RetryBaseMs, then twice that.
        rig.clock->advance(ApplicationConnection::RetryBaseMs - 1);
        QCOMPARE(rig.refreshes, 1);
        rig.clock->advance(1);
        QCOMPARE(rig.refreshes, 2);
        rig.stop("unauthorized");
        rig.clock->advance(2 * ApplicationConnection::RetryBaseMs - 1);
        QCOMPARE(rig.refreshes, 2);
        rig.clock->advance(1);
        QCOMPARE(rig.refreshes, 3);
        // A confirmed link starts the count again.
        rig.up();
        // Sent directly because stop() would open the socket again, and up() has already done so.
        // This refusal is handled with no wait, like the first one.
        rig.sockets.last()->serverSend({{"type", "disconnect"}, {"reason", "unauthorized"}, {"reconnect", false}});
        rig.clock->advance(0);
        QCOMPARE(rig.refreshes, 4);
    }

    // A token that arrives from elsewhere (an HTTP refresh) reopens a link the
    // server stopped, but not one closed by sign-out.
    void freshTokenReopensOnlyAServerStop()
    {
        Rig rig;
        rig.app->start();
        rig.clock->advance(100);
        rig.stop("invalid_request");
        rig.token = QStringLiteral("t9");
        rig.app->accessTokenChanged(rig.token);
        // The clock is not advanced here: the new token reopens the link within the call itself.
        QCOMPARE(rig.sockets.size(), 2);
        QCOMPARE(rig.lastToken(), QStringLiteral("t9"));

        rig.app->stop();
        rig.token = QStringLiteral("t10");
        rig.app->accessTokenChanged(rig.token);
        // Ten minutes on the manual clock, to show that no retry was left pending after the
        // sign-out.
        rig.clock->advance(600000);
        QCOMPARE(rig.sockets.size(), 2);
        QCOMPARE(rig.refreshes, 0);
    }

    // The rows place the limit for refreshing first somewhere above 30 and below 120 seconds; an
    // expiry already past counts as about to end.
    void refreshBeforeOpening_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<QString>("token");
        QTest::newRow("30 s left: refreshed first") << 30 << "t2";
        QTest::newRow("expired: refreshed first") << -100 << "t2";
        QTest::newRow("2 min left: used as is") << 120 << "t1";
    }
    void refreshBeforeOpening()
    {
        QFETCH(int, secondsLeft);
        QFETCH(QString, token);
        Rig rig;
        rig.expiresAt = kNow + secondsLeft;
        rig.app->start();
        rig.clock->advance(100);
        // A single socket shows that the refresh came before the opening, rather than a link
        // opened with "t1" and then replaced.
        QCOMPARE(rig.sockets.size(), 1);
        QCOMPARE(rig.lastToken(), token);
    }
};

QTEST_GUILESS_MAIN(TestAppConnection)
#include "tst_appconnection.moc"
