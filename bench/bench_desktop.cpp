// A live "new_message" frame to the desktop notification call on a session bus
// with a real notification service, and the update path for a 50 MB package:
// manifest check, signature verification, and download + verification + install.
#include "DesktopNotifierLinux.h"
#include "Minisign.h"
#include "NativeHost.h"
#include "NotificationController.h"
#include "Updater.h"
#include "VaultFacility.h"
#include "ScriptedCableSocket.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

using Clock = std::chrono::steady_clock;

// Runs a coroutine to its end from plain code. QCoro::waitFor turns a nested event loop until the
// task finishes, so FileServer, which lives on the same thread, can answer the requests that the
// task is waiting for.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Times the Notify call: sent when show() starts, answered when it returns.
struct TimedNotifier : DesktopNotifier {
    DesktopNotifierLinux inner;
    Clock::time_point sent, answered;
    // Cleared by the benchmark loop before it delivers a frame and set as the last step of show(),
    // so once it is true both time points belong to the current frame.
    bool done = false;
    explicit TimedNotifier(QDBusConnection bus) : inner(bus, {"elvent", "io.elvent.client", "io.elvent.client"}) {}
    QCoro::Task<bool> permissionGranted() override { return inner.permissionGranted(); }
    QCoro::Task<QString> requestPermission() override { return inner.requestPermission(); }
    QCoro::Task<void> setBadgeCount(std::optional<int> c) override { return inner.setBadgeCount(c); }
    QCoro::Task<void> show(QString title, QString body, QString about, bool offerMarkRead) override
    {
        // Taken before the inner call, so the cost of building and sending the D-Bus message
        // counts towards the answer and not towards the frame's way through the controller.
        sent = Clock::now();
        // A QCoro task starts running as soon as it is called, up to its first suspension; the
        // co_await below only waits for the rest.
        auto showing = inner.show(std::move(title), std::move(body), std::move(about), offerMarkRead);
        co_await std::move(showing);
        answered = Clock::now();
        done = true;
    }
};

void BM_NewMessageFrameToNotify(benchmark::State &state)
{
    QTemporaryDir dir;
    QProcess daemon, service;
    // --nofork keeps the daemon as the direct child, so terminate() at the end reaches it, and
    // --print-address=1 writes the bus address to its standard output, where it is read below.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    daemon.waitForReadyRead(5000);
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the mock service gets the private bus through its environment; this process connects to
    // the same address explicitly, so neither uses the person's own session bus.
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    service.setProcessEnvironment(env);
    service.start("/usr/bin/python3", {"-m", "dbusmock", "--template", "notification_daemon"});
    QDBusConnection bus = QDBusConnection::connectToBus(address, "bench");
    // A started process has not yet claimed its name on the bus. This polls for up to 200 x 50 ms
    // = 10 s.
    for (int i = 0; i < 200 && !bus.interface()->isServiceRegistered("org.freedesktop.Notifications"); ++i)
        QTest::qWait(50);

    NativeHost host(dir.path(), std::make_unique<VaultFacility>(dir.filePath("salt.txt")));
    auto owned = std::make_unique<TimedNotifier>(bus);
    // Ownership moves to the host on the next line; the plain pointer is kept so that the loop can
    // read the time points.
    TimedNotifier *notifier = owned.get();
    host.setNotifier(std::move(owned));
    ScriptedCable cable;
    ChatStore chat;
    NotificationController controller;
    controller.setHost(&host);
    controller.setWindowFocused([] { return false; });
    cable.cable->subscribe("Elvent::PresenceChannel");
    controller.start(cable.cable.get(), &chat, "0a1b-2c3d");
    QTest::qWait(200); // permission answered
    cable.up();
    // Must name the same channel, with the same empty parameters, as the subscription above, since
    // the frame is delivered on this stream.
    const QString stream = CableJson::identifier("Elvent::PresenceChannel", {});
    const QJsonObject frame{
        {"type", "new_message"},
        {"message", QJsonObject{{"id", "m1"}, {"channelId", "c1"}, {"senderId", "u2"}, {"senderName", "Alice"},
                                {"content", "Bonjour **à tous**, @[Zoé](abc-1) regarde ça"}}}};
    double toSend = 0;
    for (auto _ : state) {
        // Reset before the delivery: show() could finish inside serverDeliver(), and a reset after
        // it would wipe that result and leave the loop waiting.
        notifier->done = false;
        const auto t0 = Clock::now();
        cable.last()->serverDeliver(stream, frame);
        while (!notifier->done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        toSend += std::chrono::duration<double>(notifier->sent - t0).count();
        // Ends at the time noted in show(), not when this loop notices the flag, so the polling
        // adds nothing after the answer.
        state.SetIterationTime(std::chrono::duration<double>(notifier->answered - t0).count());
    }
    // Mean in microseconds: a sum of 0.05 s over 500 iterations gives 100.
    state.counters["frame_to_call_sent_us"] = toSend / double(state.iterations()) * 1e6;
    QDBusConnection::disconnectFromBus("bench");
    service.terminate();
    service.waitForFinished(3000);
    daemon.terminate();
    daemon.waitForFinished(3000);
}
BENCHMARK(BM_NewMessageFrameToNotify)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// Serves fixed files over HTTP/1.1 on 127.0.0.1.
struct FileServer : QObject {
    QTcpServer server;
    QHash<QByteArray, QByteArray> files;
    FileServer()
    {
        server.listen(QHostAddress::LocalHost);
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null. The handlers run only while this thread's event loop turns.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Peeking leaves the bytes in the buffer, so a request head that arrives in
                    // pieces is seen whole at a later readyRead; it is consumed only once its
                    // blank line is there.
                    const QByteArray head = s->peek(8192);
                    if (!head.contains("\r\n\r\n"))
                        return;
                    s->readAll();
                    // "GET /elvent/p.tar.gz HTTP/1.1" split at spaces has the path as element 1. A
                    // path that is not in the table gets an empty body.
                    const QByteArray path = head.split(' ').value(1);
                    const QByteArray body = files.value(path);
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                             + "\r\nConnection: close\r\n\r\n");
                    s->write(body);
                    // Closes only after the queued bytes have been written, so a 50 MB body still
                    // goes out whole.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
};

// A 50 MB package (random, so it does not compress) and its prehashed minisign signature.
struct Release {
    QTemporaryDir dir;
    QByteArray package, signature, publicKey;
    Release()
    {
        QDir().mkpath(dir.filePath("stage/bin"));
        QByteArray program(50 << 20, Qt::Uninitialized);
        randombytes_buf(program.data(), size_t(program.size()));
        QFile f(dir.filePath("stage/bin/elvent"));
        f.open(QIODevice::WriteOnly);
        f.write(program);
        f.close();
        // tar records the file mode, so the program comes out of the package executable.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        QProcess::execute("tar", {"-czf", dir.filePath("p.tar.gz"), "-C", dir.filePath("stage"), "bin"});
        QFile p(dir.filePath("p.tar.gz"));
        p.open(QIODevice::ReadOnly);
        package = p.readAll();

        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        const QByteArray keyId("01234567");
        unsigned char digest[crypto_generichash_BYTES_MAX];
        // The package is reduced to a 64-byte BLAKE2b digest, and the signature below covers that
        // digest instead of the file's bytes.
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(package.constData()),
                           size_t(package.size()), nullptr, 0);
        QByteArray sig(64, Qt::Uninitialized), global(64, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr, digest, sizeof digest, sk);
        const QByteArray comment = "elvent 0.7.0";
        // The second signature covers the first one followed by the comment, which ties the
        // version text to this package's signature.
        const QByteArray signedComment = QByteArray(sig + comment);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(global.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(signedComment.constData()),
                             size_t(signedComment.size()), sk);
        // "ED" marks a prehashed signature, while the key below carries "Ed". The signature line
        // encodes 2 + 8 + 64 = 74 bytes as 100 base64 characters. The key id must be the same in
        // both.
        signature = "untrusted comment: bench\n" + QByteArray(QByteArray("ED") + keyId + sig).toBase64()
                    + "\ntrusted comment: " + comment + "\n" + global.toBase64() + "\n";
        publicKey = QByteArray(QByteArray("Ed") + keyId + QByteArray(reinterpret_cast<const char *>(pk), sizeof pk)).toBase64();
    }
};

// Built at the first call and then shared, so key, signature and served package belong together.
// Making it is slow; the benchmarks first reach it before their timed loops.
Release &release()
{
    static Release r;
    return r;
}

Updater::Config config(const FileServer &server, const QString &root)
{
    Updater::Config c;
    c.manifestUrl = QUrl(server.base() + "/elvent/latest.json");
    c.publicKey = QString::fromLatin1(release().publicKey);
    // Lower than the 0.7.0 of the manifest made by serve(), so there is an update to find.
    c.currentVersion = "0.6.11";
    c.installRoot = root;
    c.allowLoopbackHttp = true;
    return c;
}

void serve(FileServer &server)
{
    // The signature text already holds base64 lines; it is encoded once more as a whole, which
    // makes it a single JSON string without line breaks.
    const QJsonObject manifest{{"version", "0.7.0"},
                               {"platforms", QJsonObject{{Updater::platformKeyOfThisBuild(),
                                                          QJsonObject{{"url", QString(server.base() + "/elvent/p.tar.gz")},
                                                                      {"signature", QString::fromLatin1(release().signature.toBase64())}}}}}};
    server.files["/elvent/latest.json"] = QJsonDocument(manifest).toJson();
    server.files["/elvent/p.tar.gz"] = release().package;
}

void BM_UpdateCheck(benchmark::State &state)
{
    FileServer server;
    serve(server);
    QTemporaryDir root;
    Updater updater(config(server, root.path()));
    for (auto _ : state)
        benchmark::DoNotOptimize(await(updater.check()));
}
BENCHMARK(BM_UpdateCheck)->Unit(benchmark::kMillisecond);

void BM_VerifyPackage50MB(benchmark::State &state)
{
    const auto key = Minisign::PublicKey::parse(QString::fromLatin1(release().publicKey));
    const auto sig = Minisign::Signature::parse(release().signature);
    QFile file(release().dir.filePath("p.tar.gz"));
    for (auto _ : state) {
        // Reopened for each pass so that verification starts at the first byte again.
        file.open(QIODevice::ReadOnly);
        const QString refusal = Minisign::verify(*key, *sig, file);
        file.close();
        if (!refusal.isEmpty())
            state.SkipWithError("signature refused");
    }
    state.SetBytesProcessed(state.iterations() * release().package.size());
}
BENCHMARK(BM_VerifyPackage50MB)->Unit(benchmark::kMillisecond);

void BM_DownloadVerifyInstall50MB(benchmark::State &state)
{
    FileServer server;
    serve(server);
    for (auto _ : state) {
        // A fresh install root and the manifest check are prepared off the clock, so the timed
        // part starts with the download and does not meet an earlier round's installation.
        state.PauseTiming();
        QTemporaryDir root;
        Updater updater(config(server, root.path()));
        await(updater.check());
        state.ResumeTiming();
        await(updater.downloadAndInstall([](const UpdateEvent &) {}));
    }
}
BENCHMARK(BM_DownloadVerifyInstall50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Must come before the first release(), which draws random bytes and makes keys. A negative
    // result means failure; 1 would only mean that it was already initialised.
    if (sodium_init() < 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
