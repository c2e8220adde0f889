#include "LoopbackListener.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

using namespace std::chrono_literals;

namespace {

// Sends `request` to the listener and returns everything it answered until it
// closed the connection.
QByteArray exchange(quint16 port, const QByteArray &request, bool closeWriteEarly = false)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(3000))
        return "connect failed";
    socket.write(request);
    socket.waitForBytesWritten(3000);
    if (closeWriteEarly)
        ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer;
}

// The slot is filled by the listener thread, possibly just after the page.
std::optional<QString> pollSoon(LoopbackListener &listener)
{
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
        QTest::newRow("callback") << QByteArray("GET /callback?code=a1B2&state=xY_-z HTTP/1.1\r\nHost: x\r\n\r\n")
                                  << QStringLiteral("/callback?code=a1B2&state=xY_-z");
        QTest::newRow("error redirect") << QByteArray("GET /callback?error=access_denied&state=s HTTP/1.1\r\n\r\n")
                                        << QStringLiteral("/callback?error=access_denied&state=s");
        QTest::newRow("odd spacing, other path") << QByteArray("POST\t /other%20path?q=%C3%A9   HTTP/1.0\n\n")
                                                 << QStringLiteral("/other%20path?q=%C3%A9");
    }
    void capturesTarget()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, target);
        LoopbackListener listener;
        const quint16 port = listener.start();
        QVERIFY(port > 0);
        QCOMPARE(exchange(port, request), LoopbackListener::response());
        QCOMPARE(pollSoon(listener), QStringLiteral("http://127.0.0.1:%1").arg(port) + target);
        // Delivered once.
        QCOMPARE(listener.poll(), std::nullopt);
        // One connection per listener: the port is closed now.
        QTcpSocket again;
        again.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(!again.waitForConnected(1000) || !again.waitForReadyRead(500));
    }

    void noTargetStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("one field") << QByteArray("GET\r\n\r\n");
        QTest::newRow("not utf-8") << QByteArray("GET /callback?code=\xff\xfe HTTP/1.1\r\n\r\n");
    }
    void noTargetStoresNothing()
    {
        QFETCH(QByteArray, request);
        LoopbackListener listener;
        const quint16 port = listener.start();
        QCOMPARE(exchange(port, request), LoopbackListener::response());
        QTest::qWait(50);
        QCOMPARE(listener.poll(), std::nullopt);
    }

    void newStartEmptiesOldCapture()
    {
        LoopbackListener listener;
        const quint16 first = listener.start();
        exchange(first, "GET /callback?state=old HTTP/1.1\r\n\r\n");
        QTest::qWait(50);
        listener.start();
        QCOMPARE(listener.poll(), std::nullopt);
    }

    void earlyCloseStillAnswered()
    {
        LoopbackListener listener;
        const quint16 port = listener.start();
        // Headers end without the empty line: the client stops writing.
        const QByteArray answer = exchange(port, "GET /callback?code=c&state=s HTTP/1.1\r\nHost: x\r\n", true);
        QCOMPARE(answer, LoopbackListener::response());
        QCOMPARE(pollSoon(listener), QStringLiteral("http://127.0.0.1:%1/callback?code=c&state=s").arg(port));
    }

    void clientVanishesWithoutCrash()
    {
        LoopbackListener listener;
        const quint16 port = listener.start();
        {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(socket.waitForConnected(3000));
            socket.write("GET /callback?code=c");
            socket.waitForBytesWritten(1000);
            socket.abort();
        }
        QTest::qWait(100);
        // The listener thread ended quietly; the next sign-in works.
        const quint16 next = listener.start();
        QCOMPARE(exchange(next, "GET /cb HTTP/1.1\r\n\r\n"), LoopbackListener::response());
    }

    void silentClientIsReleased()
    {
        LoopbackListener listener({.accept = 5s, .read = 200ms, .write = 1s});
        const quint16 port = listener.start();
        QTcpSocket silent;
        silent.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(silent.waitForConnected(3000));
        // Meanwhile a new sign-in is unaffected.
        const quint16 next = listener.start();
        QCOMPARE(exchange(next, "GET /callback?code=n HTTP/1.1\r\n\r\n"), LoopbackListener::response());
        QCOMPARE(pollSoon(listener), QStringLiteral("http://127.0.0.1:%1/callback?code=n").arg(next));
        // After the read limit the silent client gets the page and is closed.
        QElapsedTimer timer;
        timer.start();
        QByteArray answer;
        while (silent.state() == QAbstractSocket::ConnectedState && silent.waitForReadyRead(3000))
            answer += silent.readAll();
        QCOMPARE(answer, LoopbackListener::response());
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(listener.poll(), std::nullopt);
    }

    void unusedListenerGivesUpAfterAcceptLimit()
    {
        LoopbackListener listener({.accept = 100ms, .read = 1s, .write = 1s});
        const quint16 port = listener.start();
        QTest::qWait(400);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(!socket.waitForConnected(1000));
    }
};

QTEST_MAIN(TestLoopback)
#include "tst_loopback.moc"
