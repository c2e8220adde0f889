/*
 * Tests the small local HTTP listener that waits for the browser to come back from a sign-in.
 * start() takes the expected state and returns a port; the listener answers there from its own
 * thread and puts a matching callback address in a slot, which poll() empties. The tests play the
 * browser with blocking sockets, compare the answer, then look at the slot. Since answer and slot
 * are not filled at the same instant, they wait a little before they expect a capture or rule one
 * out. A request that does not match must leave both the slot and the listener as they were.
 */
#include "LoopbackListener.h"

#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/socket.h>

using namespace std::chrono_literals;

namespace {

// The state of the sign-in the listeners below wait for.
const QString kState = QStringLiteral("xY_-z8kQ");

// Sends `request` to the listener and returns everything it answered until it
// closed the connection.
QByteArray exchange(quint16 port, const QByteArray &request, bool closeWriteEarly = false)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Returned as text instead of failing here: the caller compares the answer and so shows this
    // message in its own failure.
    if (!socket.waitForConnected(3000))
        return "connect failed";
    socket.write(request);
    // Qt buffers what is written. The bytes must have left before the raw descriptor is shut down
    // below, or the request would be cut short.
    socket.waitForBytesWritten(3000);
    // Closes the sending side only: the listener sees the end of the request, and its answer can
    // still be read.
    if (closeWriteEarly)
        ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
    QByteArray answer;
    // The five seconds apply to each wait, not to the whole exchange. The last read after the loop
    // picks up what arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer;
}

// The slot is filled by the listener thread, possibly just after the page.
std::optional<QString> pollSoon(LoopbackListener &listener)
{
    // A hundred tries 10 ms apart, about one second in all. A value found is returned at once,
    // because poll() has already taken it out of the slot.
    for (int i = 0; i < 100; ++i) {
        if (auto url = listener.poll())
            return url;
        QTest::qWait(10);
    }
    return std::nullopt;
}

} // namespace

class TestLoopback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void responseIsExact()
    {
        const QByteArray page = LoopbackListener::confirmationPage();
        // The size is in bytes of UTF-8, where an accented letter counts for two. It has to agree
        // with the Content-Length written out below, so a change to the page means changing both
        // numbers.
        QCOMPARE(page.size(), 1304);
        QVERIFY(page.startsWith("<!DOCTYPE html>\n<html lang=\"fr\">"));
        for (const char *text : {"Connexion réussie", "Vous êtes connecté. Retournez à l'application elvent.",
                                 "Vous pouvez fermer cette fenêtre en toute sécurité.", "<title>elvent</title>",
                                 "#667eea", "#764ba2", "#22c55e", "#1a1a2e", "#6b7280", "#9ca3af"})
            QVERIFY2(page.contains(text), text);
        QCOMPARE(LoopbackListener::response(),
                 "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 1304\r\n"
                 "Connection: close\r\n\r\n"
                     + page);
    }

    void capturesTarget_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("target");
        QTest::newRow("callback") << QByteArray("GET /callback?code=a1B2&state=xY_-z8kQ HTTP/1.1\r\nHost: x\r\n\r\n")
                                  << QStringLiteral("/callback?code=a1B2&state=xY_-z8kQ");
        QTest::newRow("error redirect") << QByteArray("GET /callback?error=access_denied&state=xY_-z8kQ HTTP/1.1\r\n\r\n")
                                        << QStringLiteral("/callback?error=access_denied&state=xY_-z8kQ");
        // The state is compared after decoding, %5F being "_", yet the target is handed over as it
        // was sent, with its percent signs. Tabs, repeated spaces and bare line feeds are accepted
        // between and after the fields.
        QTest::newRow("odd spacing, other method, encoded state")
            << QByteArray("POST\t /callback?q=%C3%A9&state=xY%5F-z8kQ   HTTP/1.0\n\n")
            << QStringLiteral("/callback?q=%C3%A9&state=xY%5F-z8kQ");
        // 4500 lines of 22 bytes make 99,000 bytes of headers with no empty line to end them. The
        // request line has all that is needed, so the page must come all the same.
        QTest::newRow("head of 100 KiB, never ended")
            << QByteArray("GET /callback?code=h&state=xY_-z8kQ HTTP/1.1\r\n")
                + QByteArray("X-Filler: 0123456789\r\n").repeated(4500)
            << QStringLiteral("/callback?code=h&state=xY_-z8kQ");
    }
    void capturesTarget()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, target);
        LoopbackListener listener;
        const quint16 port = listener.start(kState);
        QVERIFY(port > 0);
        // The sending side stays open here, so the listener has to answer without waiting for the
        // client to close.
        QCOMPARE(exchange(port, request), LoopbackListener::response());
        QCOMPARE(pollSoon(listener), QStringLiteral("http://127.0.0.1:%1").arg(port) + target);
        // Delivered once.
        QCOMPARE(listener.poll(), std::nullopt);
        // One connection per listener: the port is closed now.
        QTcpSocket again;
        again.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Two outcomes are accepted: the connection is refused, or it is made and nothing is ever
        // sent on it.
        QVERIFY(!again.waitForConnected(1000) || !again.waitForReadyRead(500));
    }

    // Whatever else reaches the port (a scan, an icon request, a request too
    // large to read) is answered without touching the slot, and the listener
    // still takes the sign-in's callback afterwards.
    void otherRequestsLeaveTheSignInPending_data()
    {
        // The status tells how far a request got: 400 for the right path without exactly one
        // correct state, 404 for something that is no callback or cannot be read as one, 414 for a
        // request line that is too long.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        // Another account of this machine may find the port and guess.
        QTest::newRow("wrong state") << QByteArray("GET /callback?code=x&state=guess HTTP/1.1\r\n\r\n")
                                     << QByteArray("400");
        QTest::newRow("no state") << QByteArray("GET /callback?code=x HTTP/1.1\r\n\r\n") << QByteArray("400");
        // Refused although the second value is correct: with two states there is no telling which
        // one counts.
        QTest::newRow("state given twice")
            << QByteArray("GET /callback?code=x&state=guess&state=xY_-z8kQ HTTP/1.1\r\n\r\n") << QByteArray("400");
        QTest::newRow("state as a prefix") << QByteArray("GET /callback?code=x&state=xY_-z8k HTTP/1.1\r\n\r\n")
                                           << QByteArray("400");
        QTest::newRow("connect and close") << QByteArray() << QByteArray("404");
        // The "-" is a marker for the test below and is not sent. It stands for a client that says
        // nothing and keeps its side open, unlike the row above, which closes it.
        QTest::newRow("silent client") << QByteArray("-") << QByteArray("404");
        QTest::newRow("one field") << QByteArray("GET\r\n\r\n") << QByteArray("404");
        QTest::newRow("not utf-8") << QByteArray("GET /callback?code=\xff\xfe HTTP/1.1\r\n\r\n") << QByteArray("404");
        QTest::newRow("icon") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << QByteArray("404");
        // The path must match as a whole; starting with "/callback" is not enough.
        QTest::newRow("longer path") << QByteArray("GET /callbacks?code=x HTTP/1.1\r\n\r\n") << QByteArray("404");
        QTest::newRow("root") << QByteArray("GET /?code=x HTTP/1.1\r\n\r\n") << QByteArray("404");
        // 9000 letters take the line past 8192 bytes. It has no state either, so getting 414 and
        // not 400 shows that the length is judged first.
        QTest::newRow("request line over 8 KiB")
            << "GET /callback?code=" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n" << QByteArray("414");
    }
    void otherRequestsLeaveTheSignInPending()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        // The silent row is answered only when the read limit runs out, so that limit is short.
        // The accept limit is long, to leave time for the real callback that follows on the same
        // port.
        LoopbackListener listener({.accept = 30s, .read = 300ms, .write = 1s});
        const quint16 port = listener.start(kState);
        const QByteArray answer = request == "-" ? exchange(port, {}) : exchange(port, request, true);
        QVERIFY2(answer.startsWith(QByteArray("HTTP/1.1 " + status + ' ')), answer.left(40).constData());
        // The slot is filled by another thread, so a wrong capture could appear just after the
        // answer. The pause gives it time to show.
        QTest::qWait(50);
        QCOMPARE(listener.poll(), std::nullopt);
        QCOMPARE(exchange(port, "GET /callback?code=ok&state=xY_-z8kQ HTTP/1.1\r\n\r\n"), LoopbackListener::response());
        QCOMPARE(pollSoon(listener), QStringLiteral("http://127.0.0.1:%1/callback?code=ok&state=xY_-z8kQ").arg(port));
    }

    // Silent clients and a guessed callback, more of them than the listener
    // serves at once: each is answered or let go on its own, and the browser's
    // redirect that follows is still the one captured.
    void crowdAndGuessDoNotKeepTheBrowserOut()
    {
        LoopbackListener listener({.connections = 8});
        const quint16 port = listener.start(kState);
        // Sockets can be neither copied nor moved, hence the pointers. Keeping them in the vector
        // holds all the connections open until the test ends.
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        // 15 clients for 8 places: at least seven are more than the listener can serve together,
        // and the two real requests arrive behind them.
        for (int i = 0; i < 15; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(silent.back()->waitForConnected(3000));
        }
        const QByteArray guessed = exchange(port, "GET /callback?code=x&state=guess HTTP/1.1\r\n\r\n");
        QVERIFY2(guessed.startsWith("HTTP/1.1 400 "), guessed.left(40).constData());
        QVERIFY(!guessed.contains("Connexion réussie"));
        QCOMPARE(listener.poll(), std::nullopt);
        QCOMPARE(exchange(port, "GET /callback?code=real&state=xY_-z8kQ HTTP/1.1\r\n\r\n"), LoopbackListener::response());
        QCOMPARE(pollSoon(listener), QStringLiteral("http://127.0.0.1:%1/callback?code=real&state=xY_-z8kQ").arg(port));
    }

    // A request line that never ends is not buffered without bound: the
    // listener stops at its limit and answers while the client still sends.
    void endlessRequestLineIsCut()
    {
        // The read limit is far longer than the five seconds the client waits below, so an answer
        // in time can only come from the size limit.
        LoopbackListener listener({.accept = 30s, .read = 60s, .write = 5s});
        const quint16 port = listener.start(kState);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(socket.waitForConnected(3000));
        // 256 KiB with no line end. The test does not wait for it all to be sent, since the
        // listener may stop reading well before that; waitForReadyRead() goes on sending while it
        // waits.
        socket.write("GET /callback?code=" + QByteArray(256 * 1024, 'a'));
        QByteArray answer;
        // Stops at the first line end: the status line is enough, and the connection may break off
        // while data is still on its way.
        while (!answer.contains("\r\n") && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 414 "), answer.left(40).constData());
        QCOMPARE(listener.poll(), std::nullopt);
    }

    void stopClosesAWaitingListener()
    {
        LoopbackListener listener;
        const quint16 port = listener.start(kState);
        listener.stop(port);
        // The port may close a moment after stop() returns, so the attempt is repeated with a new
        // socket until a connection fails.
        QTRY_VERIFY_WITH_TIMEOUT(
            [port] {
                QTcpSocket socket;
                socket.connectToHost(QStringLiteral("127.0.0.1"), port);
                return !socket.waitForConnected(500);
            }(),
            5000);
        listener.stop(port); // once more, and for a port never started: nothing happens
        listener.stop(1);
        // The next sign-in is unaffected.
        const quint16 next = listener.start(kState);
        QCOMPARE(exchange(next, "GET /callback?code=n&state=xY_-z8kQ HTTP/1.1\r\n\r\n"), LoopbackListener::response());
    }

    void newStartEmptiesOldCapture()
    {
        LoopbackListener listener;
        const quint16 first = listener.start(kState);
        exchange(first, "GET /callback?state=xY_-z8kQ HTTP/1.1\r\n\r\n");
        // Gives the first capture time to reach the slot. Without the pause, the slot could be
        // empty simply because nothing had arrived yet, and the test would prove nothing.
        QTest::qWait(50);
        // Starting again for another state must discard the address nobody collected, or the new
        // sign-in would receive the old one's callback.
        listener.start(QStringLiteral("next"));
        QCOMPARE(listener.poll(), std::nullopt);
    }

    void earlyCloseStillAnswered()
    {
        LoopbackListener listener;
        const quint16 port = listener.start(kState);
        // Headers end without the empty line: the client stops writing.
        const QByteArray answer = exchange(port, "GET /callback?code=c&state=xY_-z8kQ HTTP/1.1\r\nHost: x\r\n", true);
        QCOMPARE(answer, LoopbackListener::response());
        QCOMPARE(pollSoon(listener), QStringLiteral("http://127.0.0.1:%1/callback?code=c&state=xY_-z8kQ").arg(port));
    }

    void clientVanishesWithoutCrash()
    {
        LoopbackListener listener;
        const quint16 port = listener.start(kState);
        {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(socket.waitForConnected(3000));
            // Half a request line, without its end or a state. abort() then drops the connection
            // at once, leaving the listener with a read that cannot be completed and nobody to
            // answer.
            socket.write("GET /callback?code=c");
            socket.waitForBytesWritten(1000);
            socket.abort();
        }
        QTest::qWait(100);
        // The listener thread ended quietly; the next sign-in works.
        const quint16 next = listener.start(kState);
        // The state alone is enough for the page: a callback without a code is accepted here, and
        // so is one that carries an error in capturesTarget().
        QCOMPARE(exchange(next, "GET /callback?state=xY_-z8kQ HTTP/1.1\r\n\r\n"), LoopbackListener::response());
    }

    void unusedListenerGivesUpAfterAcceptLimit()
    {
        // Nobody connects within 100 ms, so the listener must close by itself, without stop().
        // Waiting 400 ms leaves a margin for a slow machine.
        LoopbackListener listener({.accept = 100ms, .read = 1s, .write = 1s});
        const quint16 port = listener.start(kState);
        QTest::qWait(400);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(!socket.waitForConnected(1000));
    }
};

// Supplies main() and the application object whose event loop qWait() runs. The moc file included
// below belongs to the class defined in this file.
QTEST_MAIN(TestLoopback)
#include "tst_loopback.moc"
