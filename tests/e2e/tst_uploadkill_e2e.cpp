// A message with a file, the application killed while the file goes up: the
// next start sends the message once, with its file once. The application
// is a child process of this test (this program again), killed by SIGKILL
// while the instance holds the answer to its upload.
#include "SignedInSession.h"
#include "AuthStore.h"
#include "ChannelController.h"
#include "DevInstance.h"
#include "HostBridge.h"
#include "LocalStorage.h"
#include "NativeHost.h"
#include "StartupFlow.h"
#include "TestWait.h"
#include "VaultFacility.h"
#include "offline/Outbox.h"
#include "realtime/ApplicationConnection.h"
#include "stores/ChatStore.h"

#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const char kChildEnv[] = "ELVENT_UPLOADKILL_CHILD"; // the data directory
const QString kText = u"Le plan, avec son fichier"_s;
const QString kFileName = u"plan-envoye.txt"_s;

std::unique_ptr<NativeHost> makeHost(const QString &dir, QNetworkAccessManager *net)
{
    return std::make_unique<NativeHost>(dir, std::make_unique<VaultFacility>(dir + u"/salt.txt"_s),
                                        [net](const QUrl &url) {
                                            // The instance approves at once: follow its redirect to the callback.
                                            QNetworkRequest authorize(url);
                                            authorize.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                                                   QNetworkRequest::ManualRedirectPolicy);
                                            QNetworkReply *page = net->get(authorize);
                                            QObject::connect(page, &QNetworkReply::finished, page, [net, page] {
                                                page->deleteLater();
                                                QNetworkReply *callback = net->get(
                                                    QNetworkRequest(QUrl::fromEncoded(page->rawHeader("Location"))));
                                                QObject::connect(callback, &QNetworkReply::finished, callback,
                                                                 &QObject::deleteLater);
                                            });
                                            return true;
                                        });
}

std::unique_ptr<StartupFlow> startFlow(NativeHost *host)
{
    StartupFlow::Options o{host};
    o.copySettleMs = 50;
    auto flow = std::make_unique<StartupFlow>(o, nullptr);
    QCoro::waitFor(flow->run());
    return flow;
}

bool connected(StartupFlow &flow)
{
    return QTest::qWaitFor([&] { return flow.page() == StartupFlow::Page::SignedIn; }, 10000)
           && QTest::qWaitFor([&] { return flow.signedIn() != nullptr; }, 5000)
           && QTest::qWaitFor([&] { return flow.signedIn()->connection()->connection()->getState() == CableState::Connected; }, 10000)
           && QTest::qWaitFor([&] { return !flow.chatStore()->channels().isEmpty(); }, 10000);
}

std::unique_ptr<ChannelController> openChannel(const QString &channelId)
{
    auto c = std::make_unique<ChannelController>();
    c->setWindowFocused(true);
    c->setChannelId(channelId);
    c->componentComplete();
    if (!QTest::qWaitFor([&] { return !c->loading(); }, 10000))
        qWarning("the channel did not load");
    return c;
}

// The child: the signed-in application over `dir` sends a message with a
// file in the channel given as argument, says so and waits to be killed.
int runChild(int argc, char **argv, const QString &dir)
{
    QGuiApplication app(argc, argv);
    QNetworkAccessManager net;
    auto host = makeHost(dir, &net);
    HostBridge::setCurrent(host.get());
    auto flow = startFlow(host.get());
    if (!connected(*flow)) {
        std::fputs("not signed in\n", stdout);
        std::fflush(stdout);
        return 1;
    }
    auto page = openChannel(QString::fromLocal8Bit(argv[argc - 1]));
    page->sendWithFiles(kText, {},
                        QVariantList{QVariantMap{{u"path"_s, QString(dir + u'/' + kFileName)},
                                                 {u"name"_s, kFileName},
                                                 {u"contentType"_s, u"text/plain"_s}}});
    std::fputs("sent\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TestUploadKill : public QObject {
    Q_OBJECT
    DevInstance m_dev;
    QTemporaryDir m_dataDir;
    QNetworkAccessManager m_net;

    QJsonArray serverMessages(const QString &channelId, const QString &token)
    {
        QNetworkRequest req(QUrl(m_dev.baseUrl() + u"/elvent/api/v1/channels/"_s + channelId + u"/messages?limit=100"_s));
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *r = m_net.get(req);
        if (!QTest::qWaitFor([r] { return r->isFinished(); }, 10000))
            qWarning("no answer from the instance");
        const QJsonArray out = QJsonDocument::fromJson(r->readAll()).object().value(u"messages"_s).toArray();
        r->deleteLater();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
    }

    // The instance stores the file and holds its answer; the application is
    // killed before the answer comes. The next start uploads the file again
    // (the id of the first copy never reached this computer) and sends the
    // message once, with that one file. The first copy stays on the instance,
    // named by no message: uploads carry no key by which the instance could
    // tell a repeat, and there is no call to remove one.
    void killedDuringUpload()
    {
        const QString channelId = m_dev.channelOfType(u"public"_s).value(u"id"_s).toString();
        QVERIFY(!channelId.isEmpty());
        QFile file(m_dataDir.filePath(kFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plan du trimestre\n");
        file.close();
        const QString uploads = u"/elvent/api/v1/uploads"_s;
        const QString messages = u"/elvent/api/v1/channels/"_s + channelId + u"/messages"_s;
        {
            // Signed in once: the session is in the data directory.
            auto host = makeHost(m_dataDir.path(), &m_net);
            HostBridge::setCurrent(host.get());
            auto flow = startFlow(host.get());
            flow->setInstanceField(m_dev.baseUrl());
            QCoro::waitFor(flow->signIn());
            QVERIFY(connected(*flow));
            flow.reset();
            HostBridge::setCurrent(nullptr);
        }
        const int uploadsBefore = m_dev.requestsTo(uploads, u"POST"_s);
        const int postsBefore = m_dev.requestsTo(messages, u"POST"_s);
        QVERIFY(m_dev.control(u"faults"_s, {{u"path"_s, uploads}, {u"method"_s, u"POST"_s}, {u"delay_ms"_s, 60000}}));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildEnv), m_dataDir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        child.start(QCoreApplication::applicationFilePath(), {channelId});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("sent") || out.contains("not signed"),
                                 30000);
        QVERIFY2(out.contains("sent"), out.constData());
        // The file reached the instance; its answer is held.
        QTRY_COMPARE_WITH_TIMEOUT(m_dev.requestsTo(uploads, u"POST"_s), uploadsBefore + 1, 10000);
        QTest::qWait(300);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        m_dev.call("DELETE", u"/__test/faults"_s);
        QCOMPARE(m_dev.requestsTo(messages, u"POST"_s), postsBefore);

        // The next start: the message waits with its file, and goes once.
        auto host = makeHost(m_dataDir.path(), &m_net);
        HostBridge::setCurrent(host.get());
        auto flow = startFlow(host.get());
        QVERIFY(connected(*flow));
        QTRY_COMPARE_WITH_TIMEOUT(flow->signedIn()->outbox()->waitingCount(), 0, 45000);
        QTest::qWait(500);
        const QJsonArray held = serverMessages(channelId, flow->authStore()->accessToken());
        QStringList contents;
        for (const QJsonValue &m : held)
            contents << m.toObject().value(u"content"_s).toString();
        QCOMPARE(contents.count(kText), 1);
        const QJsonArray attachments = held.at(contents.indexOf(kText)).toObject().value(u"attachments"_s).toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.first().toObject().value(u"name"_s).toString(), kFileName);
        QCOMPARE(m_dev.requestsTo(messages, u"POST"_s), postsBefore + 1);
        // The first copy's answer never came: the file went up once more.
        QCOMPARE(m_dev.requestsTo(uploads, u"POST"_s), uploadsBefore + 2);
        // One row in the channel, the confirmed one.
        const auto rows = [&] {
            const MessageList list = flow->chatStore()->messages(channelId);
            return std::count_if(list.cbegin(), list.cend(), [](const MessagePtr &m) { return m->content == kText; });
        };
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 1, 5000);
        flow.reset();
        HostBridge::setCurrent(nullptr);
    }
};

int main(int argc, char **argv)
{
    const QString childDir = qEnvironmentVariable(kChildEnv);
    if (!childDir.isEmpty())
        return runChild(argc, argv, childDir);
    QGuiApplication app(argc, argv);
    TestUploadKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uploadkill_e2e.moc"
