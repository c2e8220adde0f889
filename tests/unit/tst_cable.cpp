/*
 * Checks the life of a cable link: opening, confirmation by the server, loss, waiting and
 * reconnection, along with the subscriptions carried across it. Most tests drive a connection
 * through scripted sockets, a clock moved by hand and a fixed random value, so delays are checked
 * without real waiting. Each reconnection adds a socket to the rig's list, so the list's size
 * tells how often the link was opened. An open socket alone is not a connected link; a welcome or
 * a ping from the server makes it one. The last test runs the same path over a real local server.
 */
#include "realtime/CableConnection.h"
#include "ScriptedCableSocket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

using FakeSocket = ScriptedCableSocket;
using Rig = ScriptedCable;

// The server's first frame on a new link. Tests leave it out when they need a socket that is open
// but unconfirmed.
QJsonObject welcome() { return {{"type", "welcome"}}; }


const QString streamChannel = QStringLiteral("Elvent::ChannelStreamChannel");

} // namespace

class TestCable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The identifier is a string by which frames are matched to subscriptions, so its text must be
    // stable: channel first, then the parameters in the order given. QJsonObject would sort its
    // keys, which is why "zeta" before "alpha" is tested.
    void identifierKeepsKeyOrder()
    {
        QCOMPARE(CableJson::identifier(streamChannel, {{"channel_id", "c1"}}),
                 QStringLiteral("{\"channel\":\"Elvent::ChannelStreamChannel\",\"channel_id\":\"c1\"}"));
        QCOMPARE(CableJson::identifier("X", {{"zeta", 1}, {"alpha", "a\"b"}}),
                 QStringLiteral("{\"channel\":\"X\",\"zeta\":1,\"alpha\":\"a\\\"b\"}"));
        QCOMPARE(CableJson::identifier("Elvent::PresenceChannel", {}), QStringLiteral("{\"channel\":\"Elvent::PresenceChannel\"}"));
    }

    void tokenAppended_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no query") << "ws://h/cable" << "abc" << "ws://h/cable?token=abc";
        QTest::newRow("query") << "wss://h/cable?x=1" << "abc" << "wss://h/cable?x=1&token=abc";
        QTest::newRow("empty token") << "ws://h/cable" << "" << "ws://h/cable?token=";
    }
    void tokenAppended()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        Rig rig;
        // The socket is created within connect() itself, so its address can be read on the next
        // line.
        rig.cable->connect(url, token);
        QCOMPARE(rig.last()->openedUrl.toString(), expected);
        QCOMPARE(rig.cable->url(), url); // the stored address never carries the token
    }

    void tokenUpdateUsedAtNextOpen()
    {
        Rig rig;
        rig.up("ws://h/cable", "old");
        rig.cable->updateToken("new");
        // A new token alone does not reopen a working link; it waits for the next socket.
        QCOMPARE(rig.sockets.size(), 1);
        rig.last()->serverClose();
        // The first wait lies between 500 and 1000 ms whatever the random value, so advancing 1000
        // is enough to get the new socket.
        rig.clock->advance(1000);
        QCOMPARE(rig.sockets.size(), 2);
        QCOMPARE(rig.last()->openedUrl.toString(), QStringLiteral("ws://h/cable?token=new"));
    }

    // Two handles on one identifier share the server's subscription. Each subscribe is sent, but
    // the unsubscribe goes out only when the last handle is released, or the first to leave would
    // silence the other.
    void doubleSubscribeAndUnsubscribe()
    {
        Rig rig;
        rig.up();
        auto a = rig.cable->subscribe(streamChannel, {{"channel_id", "c1"}});
        auto b = rig.cable->subscribe(streamChannel, {{"channel_id", "c1"}});
        QCOMPARE(rig.last()->identifiersOf("subscribe").size(), 2);
        int gotA = 0, gotB = 0, all = 0;
        QStringList order;
        a->onReceived([&](const QJsonValue &) { ++gotA; order << "a"; });
        b->onReceived([&](const QJsonValue &) { ++gotB; order << "b"; });
        QObject::connect(rig.cable.get(), &CableConnection::messageReceived, [&](const QJsonValue &) { ++all; order << "all"; });
        rig.last()->serverSend({{"identifier", a->identifier()}, {"message", QJsonObject{{"type", "x"}}}});
        QCOMPARE(gotA, 1);
        QCOMPARE(gotB, 1);
        // Handles hear a message in the order they subscribed, and the general signal comes after
        // them.
        QCOMPARE(order, (QStringList{"a", "b", "all"}));

        a->unsubscribe();
        // If the second call counted again, the number of handles would fall to zero and cut off
        // the other one.
        a->unsubscribe(); // acts once
        QCOMPARE(rig.last()->identifiersOf("unsubscribe").size(), 0);
        QCOMPARE(rig.cable->handleCount(b->identifier()), 1);
        rig.last()->serverSend({{"identifier", a->identifier()}, {"message", 1}});
        QCOMPARE(gotA, 1);
        QCOMPARE(gotB, 2);
        b->unsubscribe();
        QCOMPARE(rig.last()->identifiersOf("unsubscribe"), QStringList{b->identifier()});
        QVERIFY(rig.cable->subscribedIdentifiers().isEmpty());
    }

    // Subscriptions are remembered while the link is down, but actions are not: a late "typing"
    // would be wrong by the time it arrived, whereas a subscription is still wanted.
    void commandsWhileClosed()
    {
        Rig rig;
        rig.up();
        auto sub = rig.cable->subscribe("P");
        rig.last()->serverClose();
        QCOMPARE(rig.cable->getState(), CableState::Reconnecting);
        sub->perform("typing"); // dropped, never replayed
        auto late = rig.cable->subscribe("Q"); // registered, sent at the open
        auto gone = rig.cable->subscribe("R");
        gone->unsubscribe(); // released before the link came back: never sent
        rig.clock->advance(1000);
        QCOMPARE(rig.sockets.size(), 2);
        // No welcome is sent here, so the subscriptions must go out as soon as the socket opens.
        rig.last()->serverOpen();
        // Each registered identifier once, in registration order.
        QCOMPARE(rig.last()->identifiersOf("subscribe"), (QStringList{CableJson::identifier("P", {}), late->identifier()}));
        QVERIFY(rig.last()->identifiersOf("unsubscribe").isEmpty());
        QCOMPARE(rig.last()->identifiersOf("message").size(), 0);
        // An undefined parameter is left out and a null one is kept. The data member is itself a
        // string holding JSON, with the action as its first key.
        sub->perform("set_away", {{"emoji", QJsonValue::Null}, {"text", QJsonValue::Undefined}});
        QCOMPARE(QJsonDocument::fromJson(rig.last()->sent.last().toUtf8()).object().value("data").toString(),
                 QStringLiteral("{\"action\":\"set_away\",\"emoji\":null}"));
    }

    void unsubscribeWhileClosedIsLocal()
    {
        Rig rig;
        rig.up();
        auto sub = rig.cable->subscribe("P");
        rig.last()->serverClose();
        sub->unsubscribe();
        rig.clock->advance(1000);
        rig.last()->serverOpen();
        // Neither command may appear: the new socket never knew the subscription, so there is
        // nothing to cancel.
        QVERIFY(rig.last()->sent.isEmpty());
    }

    // Only a real JSON false stops the link for good. A missing value or the string "false" still
    // leads to a reconnection, and the two random values cover both ends of the delay.
    void serverDisconnectNotice_data()
    {
        QTest::addColumn<QJsonValue>("reconnect");
        QTest::addColumn<double>("random");
        QTest::addColumn<bool>("stops");
        QTest::newRow("true, fast") << QJsonValue(true) << 0.0 << false;
        QTest::newRow("true, slow") << QJsonValue(true) << 0.9999 << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0.5 << false;
        QTest::newRow("string false") << QJsonValue("false") << 0.5 << false;
        QTest::newRow("false") << QJsonValue(false) << 0.5 << true;
    }
    void serverDisconnectNotice()
    {
        QFETCH(QJsonValue, reconnect);
        QFETCH(double, random);
        QFETCH(bool, stops);
        Rig rig;
        rig.randomValue = random;
        int disconnects = 0;
        QObject::connect(rig.cable.get(), &CableConnection::disconnected, [&] { ++disconnects; });
        rig.up();
        QJsonObject notice{{"type", "disconnect"}, {"reason", "server_restart"}};
        if (!reconnect.isUndefined())
            notice.insert("reconnect", reconnect);
        rig.last()->serverSend(notice);
        // The client closes its side at the notice and does not wait for the server to do it.
        QVERIFY(rig.sockets.first()->closedByClient);
        if (stops) {
            QCOMPARE(rig.cable->getState(), CableState::Disconnected);
            QCOMPARE(disconnects, 1);
            // Two minutes on the clock, far beyond any delay, to show that no attempt is pending.
            rig.clock->advance(120000);
            QCOMPARE(rig.sockets.size(), 1);
            return;
        }
        QCOMPARE(rig.cable->getState(), CableState::Reconnecting);
        QCOMPARE(disconnects, 0);
        // Together with the 501 below this makes 1000 ms: nothing may open before 500, and the new
        // socket must be there by 1000.
        rig.clock->advance(499);
        QCOMPARE(rig.sockets.size(), 1);
        rig.clock->advance(501);
        QCOMPARE(rig.sockets.size(), 2);
        QCOMPARE(rig.cable->getState(), CableState::Connecting);
    }

    // After three unconfirmed attempts the longest delay is 1000 ms times 1.5 three times over,
    // which is 3375. The random value picks between half of that and the whole, so the lowest is
    // 1687.5, rounded to 1688.
    void backoffGrowsUntilConfirmed_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<int>("expectedDelay");
        QTest::newRow("lowest") << 0.0 << 1688;
        QTest::newRow("highest") << 0.99999999 << 3375;
    }
    void backoffGrowsUntilConfirmed()
    {
        QFETCH(double, random);
        QFETCH(int, expectedDelay);
        Rig rig;
        rig.randomValue = random;
        rig.up();
        rig.last()->serverClose(); // attempt 1 follows
        // Three reconnections in a row open but never get a welcome.
        for (int i = 0; i < 3; ++i) {
            const int before = rig.sockets.size();
            // The clock moves by single milliseconds so that the loop stops at the very moment of
            // the change, and the delay measured afterwards starts from there.
            while (rig.sockets.size() == before)
                rig.clock->advance(1);
            rig.last()->serverOpen();
            // The socket is open but silent, so the link gives it up by itself and goes back to
            // waiting.
            while (rig.cable->getState() != CableState::Reconnecting)
                rig.clock->advance(1);
        }
        QCOMPARE(rig.cable->reconnectAttempts(), 3);
        const int before = rig.sockets.size();
        // One millisecond short of the expected delay there must be no new socket; the next
        // millisecond must bring it.
        rig.clock->advance(expectedDelay - 1);
        QCOMPARE(rig.sockets.size(), before);
        rig.clock->advance(1);
        QCOMPARE(rig.sockets.size(), before + 1);
        QCOMPARE(rig.cable->reconnectAttempts(), 4);
        // A confirmation restarts the back-off from its base.
        rig.last()->serverOpen();
        rig.last()->serverSend(welcome());
        // Only the confirmation resets the count. Resetting at the open would keep the delay short
        // for a server that accepts sockets but never answers.
        QCOMPARE(rig.cable->reconnectAttempts(), 0);
    }

    void backoffCap()
    {
        Rig rig;
        rig.randomValue = 0.99999999;
        rig.cable->connect("ws://h/cable", "t");
        // Sockets that never open are abandoned after the connect limit.
        qint64 lastCreated = rig.clock->now();
        QList<qint64> gaps;
        // Growing by half each time, the delay passes 30000 ms at the tenth round (1000 times 1.5
        // nine times over is about 38443), so the fourteenth gap is well inside the cap.
        for (int i = 0; i < 14; ++i) {
            const int before = rig.sockets.size();
            while (rig.sockets.size() == before)
                rig.clock->advance(1);
            gaps.append(rig.clock->now() - lastCreated);
            lastCreated = rig.clock->now();
        }
        // 30000..33000 to be abandoned, then the delay; capped at 30000.
        QVERIFY(gaps.first() >= 31000 && gaps.first() <= 34000);
        // Two parts add up here: at least 30000 ms until the socket is abandoned, and the capped
        // delay of 30000.
        QVERIFY(gaps.last() >= 60000 && gaps.last() <= 63000);
    }

    // Whichever of the two frames comes first confirms the link. Those that follow change nothing,
    // so each state is reported once.
    void pingConfirmsLikeWelcome()
    {
        Rig rig;
        QList<CableState> states;
        QObject::connect(rig.cable.get(), &CableConnection::linkStateChanged, [&](CableState s) { states << s; });
        rig.cable->connect("ws://h/cable", "t");
        rig.last()->serverOpen();
        rig.last()->serverSend({{"type", "ping"}, {"message", 1}});
        QCOMPARE(rig.cable->getState(), CableState::Connected);
        rig.last()->serverSend(welcome());
        rig.last()->serverSend({{"type", "ping"}});
        QCOMPARE(states, (QList<CableState>{CableState::Connecting, CableState::Connected}));
    }

    // The first confirmation is no recovery, so it does not signal. Afterwards each loss followed
    // by a welcome signals once, which listeners can use to fetch what they missed.
    void reestablishedOnlyAfterRecovery()
    {
        Rig rig;
        int reestablished = 0, reconnects = 0;
        auto remove = QObject::connect(rig.cable.get(), &CableConnection::reestablished, [&] { ++reestablished; });
        QObject::connect(rig.cable.get(), &CableConnection::reconnectAttempted, [&] { ++reconnects; });
        rig.up();
        QCOMPARE(reestablished, 0);
        for (int round = 1; round <= 2; ++round) {
            rig.last()->serverClose();
            rig.clock->advance(1000);
            // The attempt is counted when the new socket is made, before it has opened.
            QCOMPARE(reconnects, round);
            rig.last()->serverOpen();
            rig.last()->serverSend(welcome());
            QCOMPARE(reestablished, round);
        }
        QObject::disconnect(remove);
        rig.last()->serverClose();
        rig.clock->advance(1000);
        rig.last()->serverOpen();
        rig.last()->serverSend(welcome());
        QCOMPARE(reestablished, 2);
    }

    // The limits are 6000 ms of silence and 30000 ms for a socket that does not open. Each window
    // is 3000 ms wide, since a passed limit may be noticed a little later but must not be noticed
    // early.
    void livenessLimits_data()
    {
        QTest::addColumn<int>("phase"); // 0: connected and silent, 1: open without welcome, 2: never open
        QTest::addColumn<int>("earliest");
        QTest::addColumn<int>("latest");
        QTest::newRow("stale") << 0 << 6001 << 9000;
        QTest::newRow("welcome") << 1 << 6001 << 9000;
        QTest::newRow("connect") << 2 << 30001 << 33000;
    }
    void livenessLimits()
    {
        QFETCH(int, phase);
        QFETCH(int, earliest);
        QFETCH(int, latest);
        Rig rig;
        rig.cable->connect("ws://h/cable", "t");
        // The phases build on each other: 2 stays unopened, 1 is opened, 0 is also welcomed.
        if (phase <= 1)
            rig.last()->serverOpen();
        if (phase == 0)
            rig.last()->serverSend(welcome());
        const qint64 start = rig.clock->now();
        // The bound of 60000 ms ends the loop if the link is never given up, so the test fails
        // instead of hanging.
        while (rig.cable->getState() != CableState::Reconnecting && rig.clock->now() - start < 60000)
            rig.clock->advance(1);
        const qint64 at = rig.clock->now() - start;
        QVERIFY2(at >= earliest && at <= latest, qPrintable(QString::number(at)));
        QVERIFY(rig.sockets.first()->closedByClient);
    }

    // Twenty pings 3000 ms apart make a minute, ten times the silence limit, so each ping has to
    // start the count again.
    void healthyLinkStaysUp()
    {
        Rig rig;
        rig.up();
        for (int i = 0; i < 20; ++i) {
            rig.clock->advance(3000);
            rig.last()->serverSend({{"type", "ping"}});
        }
        QCOMPARE(rig.cable->getState(), CableState::Connected);
        QCOMPARE(rig.sockets.size(), 1);
    }

    // Frames and the close of a replaced socket may still arrive. They must not reach the
    // subscriptions, nor be taken for the loss of the new link.
    void oldSocketIsDetached()
    {
        Rig rig;
        rig.up();
        auto sub = rig.cable->subscribe("P");
        int got = 0, disconnects = 0;
        sub->onReceived([&](const QJsonValue &) { ++got; });
        QObject::connect(rig.cable.get(), &CableConnection::disconnected, [&] { ++disconnects; });
        FakeSocket *old = rig.last();
        rig.cable->connect("ws://h/cable", "t"); // replaces the socket
        old->serverSend({{"identifier", sub->identifier()}, {"message", 1}});
        old->serverClose();
        QCOMPARE(got, 0);
        QCOMPARE(disconnects, 0);
        QCOMPARE(rig.cable->getState(), CableState::Connecting);
    }

    // After a rejection the connection drops the handle: no message reaches it, and it is not
    // subscribed again on the next socket.
    void rejectedSubscriptionIsForgotten()
    {
        Rig rig;
        rig.up();
        auto sub = rig.cable->subscribe("P");
        auto keep = rig.cable->subscribe("Q");
        int got = 0;
        sub->onReceived([&](const QJsonValue &) { ++got; });
        rig.last()->serverSend({{"type", "reject_subscription"}, {"identifier", sub->identifier()}});
        rig.last()->serverSend({{"identifier", sub->identifier()}, {"message", 1}});
        QCOMPARE(got, 0);
        rig.last()->serverClose();
        rig.clock->advance(1000);
        rig.last()->serverOpen();
        // Only the identifier that was not rejected is sent again.
        QCOMPARE(rig.last()->identifiersOf("subscribe"), QStringList{keep->identifier()});

        // A fresh handle on the rejected identifier is not released by the old one.
        auto fresh = rig.cable->subscribe("P");
        fresh->onReceived([&](const QJsonValue &) { ++got; });
        // The old handle shares its text with the fresh one, so a release that went by identifier
        // alone would take away the wrong handle.
        sub->unsubscribe();
        QCOMPARE(rig.cable->handleCount(fresh->identifier()), 1);
        QVERIFY(rig.last()->identifiersOf("unsubscribe").isEmpty());
        rig.last()->serverSend({{"identifier", fresh->identifier()}, {"message", 1}});
        // Exactly one: both listeners add to the same counter, so a 2 would mean that the rejected
        // one still hears.
        QCOMPARE(got, 1);
    }

    void ignoredFrames()
    {
        Rig rig;
        rig.up();
        int all = 0;
        QObject::connect(rig.cable.get(), &CableConnection::messageReceived, [&](const QJsonValue &) { ++all; });
        // Emitted by hand, since serverSend() takes a JSON object and could not produce broken
        // text.
        Q_EMIT rig.last()->textReceived("not json");
        rig.last()->serverSend({{"identifier", "x"}});
        rig.last()->serverSend({{"type", "confirm_subscription"}, {"identifier", "x"}});
        QCOMPARE(all, 0);
        QCOMPARE(rig.cable->getState(), CableState::Connected);
    }

    // A disconnect asked for by the caller is not announced by the signal, unlike one the server
    // orders. It also leaves no timer behind, so nothing reopens the link until connect() is
    // called, which then sends the kept subscriptions again.
    void disconnectKeepsSubscriptions()
    {
        Rig rig;
        rig.up();
        auto sub = rig.cable->subscribe("P");
        int disconnects = 0;
        QObject::connect(rig.cable.get(), &CableConnection::disconnected, [&] { ++disconnects; });
        rig.cable->disconnect();
        QCOMPARE(rig.cable->getState(), CableState::Disconnected);
        QCOMPARE(disconnects, 0);
        QCOMPARE(rig.clock->pendingTimers(), 0);
        rig.cable->connect("ws://h/cable", "t");
        rig.last()->serverOpen();
        QCOMPARE(rig.last()->identifiersOf("subscribe"), QStringList{sub->identifier()});
    }

    void traceNeverCarriesToken()
    {
        QStringList lines;
        CableConnection::debug = true;
        CableConnection::setTraceSink([&](const QString &l) { lines << l; });
        Rig rig;
        rig.up("ws://h/cable", "s3cr3t-token");
        rig.last()->serverClose();
        rig.clock->advance(2000);
        rig.cable->subscribe("P")->perform("x");
        // Both are static and the sink refers to a local list, so they are put back before the
        // first check that could leave the test early.
        CableConnection::debug = false;
        CableConnection::setTraceSink({});
        QVERIFY(!lines.isEmpty());
        // The address is still traced, only without its token; an empty trace would pass the loop
        // below for nothing.
        QVERIFY(lines.join('\n').contains("onopen (awaiting welcome/ping) ws://h/cable"));
        for (const auto &l : lines)
            QVERIFY2(!l.contains("s3cr3t"), qPrintable(l));
    }

    // The real WebSocket path against a local server.
    void realSocket()
    {
        QWebSocketServer server("test", QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QWebSocket *> peers;
        QStringList received;
        QList<QUrl> requestUrls;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            QWebSocket *peer = server.nextPendingConnection();
            requestUrls.append(peer->requestUrl());
            peers.append(peer);
            connect(peer, &QWebSocket::textMessageReceived, this, [&](const QString &t) { received << t; });
            // Sent as soon as the client arrives, so the link is confirmed without a further step.
            peer->sendTextMessage("{\"type\":\"welcome\"}");
        });

        CableConnection cable; // system clock, real sockets
        // Subscribed before there is any socket, so the command must be held back and sent once at
        // the open.
        auto sub = cable.subscribe("Elvent::PresenceChannel");
        QJsonValue got;
        sub->onReceived([&](const QJsonValue &v) { got = v; });
        const QString url = QStringLiteral("ws://127.0.0.1:%1/cable").arg(server.serverPort());
        cable.connect(url, "tok");
        QTRY_COMPARE(cable.getState(), CableState::Connected);
        QCOMPARE(requestUrls.first().query(), QStringLiteral("token=tok"));
        QTRY_COMPARE(received.size(), 1); // once, though subscribed before the open
        // The identifier is JSON text inside JSON, so it has to be quoted and escaped before it
        // goes into the frame.
        peers.last()->sendTextMessage(
            QStringLiteral("{\"identifier\":%1,\"message\":{\"type\":\"presence_update\"}}").arg(CableJson::compact(sub->identifier())));
        QTRY_COMPARE(got.toObject().value("type").toString(), QStringLiteral("presence_update"));

        int reestablished = 0;
        QObject::connect(&cable, &CableConnection::reestablished, [&] { ++reestablished; });
        peers.last()->close();
        QTRY_COMPARE(cable.getState(), CableState::Reconnecting);
        // The clock is real here: a first delay of at most 1000 ms plus the handshake fits well
        // within the 3000 allowed.
        QTRY_COMPARE_WITH_TIMEOUT(reestablished, 1, 3000);
        QTRY_COMPARE(received.size(), 2); // subscribed again
        // The client leaves first, so deleting the peers is not seen as a lost link that needs
        // reconnecting.
        cable.disconnect();
        qDeleteAll(peers);
    }
};

QTEST_MAIN(TestCable)
#include "tst_cable.moc"
