// The application without its server: a start from the local copy while the
// dev instance is down, messages typed offline kept across a restart and sent
// once, in order, when the instance is back (a file attached offline going
// up first); a damaged copy; sign-out.
#include "SignedInSession.h"
#include "AuthStore.h"
#include "ChannelController.h"
#include "DevInstance.h"
#include "LocalStorage.h"
#include "NativeHost.h"
#include "SearchController.h"
#include "SearchRules.h"
#include "Session.h"
#include "ShellState.h"
#include "StartupFlow.h"
#include "TestWait.h"
#include "VaultFacility.h"
#include "offline/LocalCopy.h"
#include "offline/LocalCopyKeeper.h"
#include "offline/Outbox.h"
#include "realtime/ApplicationConnection.h"
#include "stores/ChatStore.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Runs whole application starts in one process: each StartupFlow stands for one start, and
// destroying it stands for closing the application. The test functions run in the order declared
// and share one host, one data directory and one instance address, so each begins with the
// session, local copy and stored messages the one before it left. Stopping m_dev takes the server
// away, and startInstance(m_port) brings it back at the same address. Helpers that wait can fail
// inside a nested function, so their callers check QTest::currentTestFailed() before going on.
class TestOfflineEndToEnd : public QObject {
    Q_OBJECT
    std::unique_ptr<DevInstance> m_dev;
    // Read once in initTestCase and then kept: the stored session and the copy belong to this
    // address, so each restarted instance has to answer here.
    QString m_base;
    // Zero until initTestCase has read it from the first address; startInstance takes zero to mean
    // that no port is asked for.
    quint16 m_port = 0;
    // Lives as long as the test object, so what one flow writes here is found by the next.
    // Declared before m_host, it is removed after the host that works in it.
    QTemporaryDir m_dataDir;
    // Holds the token file apart from the application's data. It outlives each DevInstance, which
    // is how a restarted instance can still know tokens issued before the stop.
    QTemporaryDir m_serverDir;
    QNetworkAccessManager m_net;
    std::unique_ptr<NativeHost> m_host;

    // Puts a new instance in place of the current one. A failed start is logged and returned as
    // false, so the caller's QVERIFY ends the test. Restarts pass m_port after m_dev->stop(), when
    // the port has been given up.
    bool startInstance(quint16 port)
    {
        QStringList args{u"--test-control"_s, u"--no-agent"_s, u"--token-file"_s, m_serverDir.filePath(u"tokens.json"_s)};
        // The same address as before a restart: the application keeps its instance.
        if (port)
            args << u"--port"_s << QString::number(port);
        m_dev = std::make_unique<DevInstance>(args);
        QString error;
        if (!m_dev->start(&error)) {
            qWarning().noquote() << error;
            return false;
        }
        return true;
    }

    // Where a frame made for `flow` opens.
    static QString openingPath(StartupFlow &flow)
    {
        // The path is read straight after setFlow, with no turn of the event loop between, so it
        // is the place the frame opens at and not one reached later.
        ShellState shell;
        shell.setFlow(&flow);
        return shell.router()->path();
    }

    QString copyPath() const { return m_dataDir.filePath(LocalCopy::defaultFileName()); }

    // Gives a start with nothing in memory from earlier flows; what it knows comes from the shared
    // host and its directory. The settle time of 50 ms is far below the 5000 ms most tests allow
    // for the copy to catch up.
    std::unique_ptr<StartupFlow> newFlow()
    {
        StartupFlow::Options o{m_host.get()};
        o.copySettleMs = 50;
        return std::make_unique<StartupFlow>(o, nullptr);
    }

    // Plays the browser's part in signing in. The first request stops at the redirect, its
    // Location header gives the callback address, and a second request goes there. It returns
    // before either has finished, so the event loop must run for sign-in to complete.
    void browse(const QUrl &url)
    {
        QNetworkRequest authorize(url);
        // With redirects followed automatically, the finished reply would be that of the final
        // page and the Location header could not be picked up here.
        authorize.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *page = m_net.get(authorize);
        connect(page, &QNetworkReply::finished, this, [this, page] {
            // deleteLater waits for the event loop, so the header can still be read from the page
            // on the next line.
            page->deleteLater();
            QNetworkReply *callback = m_net.get(QNetworkRequest(QUrl::fromEncoded(page->rawHeader("Location"))));
            connect(callback, &QNetworkReply::finished, callback, &QObject::deleteLater);
        });
    }

    // Returns a flow that is signed in, connected and has its channels. A session left by an
    // earlier test is taken up by run(); the instance field and signIn() are used only when that
    // did not lead to the SignedIn page. The flow is returned even when a wait failed, so callers
    // must check for that.
    std::unique_ptr<StartupFlow> signedIn()
    {
        auto flow = newFlow();
        QCoro::waitFor(flow->run());
        if (flow->page() != StartupFlow::Page::SignedIn) {
            flow->setInstanceField(m_base);
            QCoro::waitFor(flow->signIn());
        }
        // The QTRY macros leave the enclosing function with a plain return, which does not compile
        // in one that returns a pointer. Inside the lambda it does, but a failure then leaves the
        // lambda alone and the flow is still returned.
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(flow->page(), StartupFlow::Page::SignedIn, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(flow->signedIn(), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(flow->signedIn()->connection()->connection()->getState(), CableState::Connected, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!flow->chatStore()->channels().isEmpty(), 10000);
        }();
        return flow;
    }

    // Does by hand what QML would do: sets the properties, then calls componentComplete(), in that
    // order, so the channel is known when loading begins. A load that takes over 10 seconds gives
    // a warning and the controller is returned all the same. The channel stays open as long as the
    // caller keeps the pointer.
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

    // The channel's newest messages as the instance holds them.
    QJsonArray serverMessages(const QString &channelId, const QString &token)
    {
        // Asks the instance directly, past the application's stores, so the tests compare against
        // what the server really holds. The limit of 100 leaves ample room for the few messages
        // these tests add.
        QNetworkRequest req(QUrl(m_base + u"/elvent/api/v1/channels/"_s + channelId + u"/messages?limit=100"_s));
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *r = m_net.get(req);
        if (!QTest::qWaitFor([r] { return r->isFinished(); }, 10000))
            qWarning("no answer from the instance");
        // A missing or unreadable answer ends as an empty array, so it shows up as a failed count
        // in the calling test.
        const QJsonArray out = QJsonDocument::fromJson(r->readAll()).object().value(u"messages"_s).toArray();
        r->deleteLater();
        return out;
    }
    QStringList serverContents(const QString &channelId, const QString &token)
    {
        QStringList out;
        for (const QJsonValue &m : serverMessages(channelId, token))
            out << m.toObject().value(u"content"_s).toString();
        return out;
    }

private Q_SLOTS:
    // The order matters: the instance must run before its address and port can be read, and the
    // host must exist before the bridge points to it. Flows are made only after this.
    void initTestCase()
    {
        QVERIFY(startInstance(0));
        m_base = m_dev->baseUrl();
        m_port = quint16(QUrl(m_base).port());
        QVERIFY(m_port != 0);
        // The host opens web addresses through this function, so signing in runs through browse()
        // and needs no real browser. It answers true at once, while the requests are still under
        // way.
        m_host = std::make_unique<NativeHost>(
            m_dataDir.path(), std::make_unique<VaultFacility>(m_dataDir.filePath(u"salt.txt"_s)),
            [this](const QUrl &url) {
                browse(url);
                return true;
            });
        HostBridge::setCurrent(m_host.get());
    }

    void cleanupTestCase()
    {
        // The bridge holds a plain pointer, so it is cleared before the host it points to is
        // destroyed.
        HostBridge::setCurrent(nullptr);
        m_host.reset();
        if (m_dev)
            m_dev->stop();
    }

    // Signed in and reading a channel; the instance goes away. The next start
    // draws that channel from the copy and says it is offline; three messages
    // typed then (the last with a file) wait, survive another restart, and
    // reach the instance once each, in the order typed, when it is back.
    void offlineStartAndOutbox()
    {
        const QString channelId = m_dev->channelOfType(u"public"_s).value(u"id"_s).toString();
        QVERIFY(!channelId.isEmpty());
        // Message ids in the order the store shows them online; the offline start must give the
        // same ids in the same order.
        QStringList seen;
        {
            // The block ends this first run: the page and the flow are gone before the instance
            // stops, so the next start has nothing but the stored data.
            auto flow = signedIn();
            if (QTest::currentTestFailed())
                return;
            auto page = openChannel(channelId);
            for (const MessagePtr &m : flow->chatStore()->messages(channelId))
                seen << m->id;
            QVERIFY(!seen.isEmpty());
            const QString instance = Session::normaliseInstanceUrl(m_base);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copyPath()), 5000);
            // The copy is written some time after the store changes. Stopping before it holds as
            // many messages as were seen would make the offline start show fewer; read() may also
            // give nothing yet, hence the first half of the condition.
            QTRY_VERIFY_WITH_TIMEOUT(flow->localCopy()->read(instance)
                                         && flow->localCopy()->read(instance)->messages.value(channelId).size()
                                                == seen.size(),
                                     5000);
        }
        m_dev->stop();

        // Offline start: the copy's frame, at once, without an answer.
        {
            auto flow = newFlow();
            QCoro::waitFor(flow->run());
            QCOMPARE(flow->page(), StartupFlow::Page::SignedIn);
            QCOMPARE(flow->lastChannelId(), channelId);
            QVERIFY(flow->chatStore()->channel(channelId));
            QStringList shown;
            for (const MessagePtr &m : flow->chatStore()->messages(channelId))
                shown << m->id;
            QCOMPARE(shown, seen);
            // The frame is drawn before the flow has found out that the server does not answer, so
            // this state is waited for, unlike the checks above.
            QTRY_VERIFY_WITH_TIMEOUT(flow->offline(), 10000);

            // Searching reads the copy: a word of a held message, typed
            // without its case, finds messages that hold it.
            QString word;
            // Takes the first word of at least four characters that are all letters; the isEmpty()
            // test keeps later words from replacing it. In "On compte sur toi", "On" and "sur" are
            // too short and "compte" is taken, then searched for as "COMPTE".
            for (const MessagePtr &m : flow->chatStore()->messages(channelId))
                for (const QString &w : m->content.split(u' ', Qt::SkipEmptyParts))
                    if (word.isEmpty() && w.size() >= 4 && std::all_of(w.cbegin(), w.cend(), [](QChar c) { return c.isLetter(); }))
                        word = w;
            QVERIFY(!word.isEmpty());
            ShellState shell;
            shell.setStores(flow->chatStore(), flow->presenceStore(), flow->authStore());
            SearchController search;
            search.setShell(&shell);
            search.open();
            search.setQuery(word.toUpper());
            QVERIFY(search.localResults());
            QStringList found;
            for (const QVariant &v : search.results())
                if (v.toMap().value(u"kind"_s) == u"message"_s)
                    found << v.toMap().value(u"label"_s).toString();
            QVERIFY(!found.isEmpty());
            for (const QString &label : found)
                QVERIFY2(SearchRules::fold(label).contains(SearchRules::fold(word)), qPrintable(label));

            auto page = openChannel(channelId);
            page->send(u"Premier message hors ligne"_s);
            QTest::qWait(5); // temporary ids are made of the time in milliseconds
            page->send(u"Second message hors ligne"_s);
            QTest::qWait(5);
            // A file attached offline waits by its path on this computer.
            QFile file(m_dataDir.filePath(u"plan-hors-ligne.txt"_s));
            // Written and closed before it is attached, because the upload happens in a later flow
            // that has just the path to go by. The file must stay in place until then.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("plan du trimestre\n");
            file.close();
            page->sendWithFiles(u"Troisième, avec un fichier"_s, {},
                                QVariantList{QVariantMap{{u"path"_s, file.fileName()},
                                                         {u"name"_s, u"plan-hors-ligne.txt"_s},
                                                         {u"contentType"_s, u"text/plain"_s}}});
            // Three rows beyond those seen, the last one Waiting, show that the message with the
            // file has also reached the outbox and not just the first two.
            QTRY_VERIFY_WITH_TIMEOUT(flow->chatStore()->messages(channelId).size() == seen.size() + 3
                                         && flow->chatStore()->messages(channelId).last()->sendState
                                                == SendState::Waiting,
                                     10000);
            // Looks in the storage itself, under the outbox's scope and this channel, since that
            // is what the next start reads once this flow is gone.
            QCOMPARE(Outbox::stored(LocalStorage::shared(), flow->signedIn()->outbox()->scope(), channelId).size(), 3);
        }

        // Another restart, still offline: the two wait as before.
        auto flow = newFlow();
        QCoro::waitFor(flow->run());
        QCOMPARE(flow->page(), StartupFlow::Page::SignedIn);
        QTRY_COMPARE_WITH_TIMEOUT(flow->signedIn()->outbox()->waitingCount(), 3, 5000);

        // The instance is back at its address, with the sessions it had issued.
        QVERIFY(startInstance(m_port));
        QCOMPARE(m_dev->baseUrl(), m_base);
        // Nothing here asks for a new attempt: the application must notice by itself that the
        // instance is back, so the wait is much longer than the others.
        QTRY_COMPARE_WITH_TIMEOUT(flow->signedIn()->outbox()->waitingCount(), 0, 45000);
        QTRY_VERIFY_WITH_TIMEOUT(!flow->offline(), 45000);
        const QJsonArray held = serverMessages(channelId, flow->authStore()->accessToken());
        QStringList contents;
        for (const QJsonValue &m : held)
            contents << m.toObject().value(u"content"_s).toString();
        QCOMPARE(contents.count(u"Premier message hors ligne"_s), 1);
        QCOMPARE(contents.count(u"Second message hors ligne"_s), 1);
        QCOMPARE(contents.count(u"Troisième, avec un fichier"_s), 1);
        // The instance lists messages oldest first, so a smaller index means sent earlier. With
        // the three at 10, 11 and 12, both comparisons hold.
        QVERIFY(contents.indexOf(u"Premier message hors ligne"_s) < contents.indexOf(u"Second message hors ligne"_s));
        QVERIFY(contents.indexOf(u"Second message hors ligne"_s) < contents.indexOf(u"Troisième, avec un fichier"_s));
        // contents has one entry for each element of held, so an index found in one is valid in
        // the other.
        const QJsonArray attachments =
            held.at(contents.indexOf(u"Troisième, avec un fichier"_s)).toObject().value(u"attachments"_s).toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.first().toObject().value(u"name"_s).toString(), u"plan-hors-ligne.txt"_s);
        QVERIFY(Outbox::stored(LocalStorage::shared(), flow->signedIn()->outbox()->scope(), channelId).isEmpty());
        // Exactly three posts for three messages. This also rules out a repeated post that the
        // instance might have merged into one message, which the counts of contents above could
        // not show.
        QCOMPARE(m_dev->requestsTo(u"/elvent/api/v1/channels/"_s + channelId + u"/messages"_s, u"POST"_s), 3);
        QCOMPARE(m_dev->requestsTo(u"/elvent/api/v1/uploads"_s, u"POST"_s), 1);
        // The confirmed rows replaced the waiting ones.
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(flow->chatStore()->messages(channelId).cbegin(),
                                              flow->chatStore()->messages(channelId).cend(),
                                              [](const MessagePtr &m) { return !m->isDelivered(); }),
                                 5000);
    }

    // A copy that cannot be read is set aside; the start goes on from the server.
    // Each start opens the frame at the channel read last, online and from
    // the copy alone; a channel left since then gives way to home (the first
    // channel).
    void restartOpensTheLastChannelRead()
    {
        QString last;
        {
            auto flow = signedIn();
            if (QTest::currentTestFailed())
                return;
            const ChannelList &channels = flow->chatStore()->channels();
            QVERIFY(channels.size() >= 3);
            // The loop goes on after a match, so the last public channel wins: with A, B and C all
            // public, it is C. The first channel is left out because it is also home, and opening
            // there would not prove that the last one read was remembered.
            for (const Channel &c : channels)
                if (c.channelType == u"public"_s && c.id != channels.first().id)
                    last = c.id;
            QVERIFY(!last.isEmpty());
            auto page = openChannel(last);
            const QString instance = Session::normaliseInstanceUrl(m_base);
            // The entry at index 0 is the channel read most recently. Closing the flow before it
            // is written would leave the next start with an older one.
            QTRY_VERIFY_WITH_TIMEOUT(flow->localCopy()->read(instance)
                                         && flow->localCopy()->read(instance)->recent.value(0) == last,
                                     5000);
        }
        // The online pass must come first: the offline one stops the instance, which stays down
        // until the restart after the loop.
        for (const bool online : {true, false}) {
            if (!online)
                m_dev->stop();
            auto flow = newFlow();
            QCoro::waitFor(flow->run());
            QCOMPARE(flow->page(), StartupFlow::Page::SignedIn);
            QCOMPARE(openingPath(*flow), u"/channels/"_s + last);
        }
        QVERIFY(startInstance(m_port));

        // Left: the copy no longer lists it, though it was read last.
        {
            auto flow = signedIn();
            if (QTest::currentTestFailed())
                return;
            waitTask(flow->signedIn()->catalogue()->channels.leave(last));
            const QString instance = Session::normaliseInstanceUrl(m_base);
            QTRY_VERIFY_WITH_TIMEOUT(!flow->chatStore()->channel(last), 10000);
            // Has the pending change written now, so that the check below does not hang on the
            // keeper's own timing.
            flow->signedIn()->copyKeeper()->flush();
            // One read per try: each read gives a snapshot of its own.
            const auto copyDropped = [&] {
                const auto held = flow->localCopy()->read(instance);
                return held && std::none_of(held->channels.cbegin(), held->channels.cend(),
                                            [&](const Channel &c) { return c.id == last; });
            };
            // The store dropping the channel does not mean the file has: the next start reads the
            // copy, so the test waits for that too.
            QTRY_VERIFY_WITH_TIMEOUT(copyDropped(), 15000);
        }
        auto flow = newFlow();
        QCoro::waitFor(flow->run());
        QCOMPARE(flow->page(), StartupFlow::Page::SignedIn);
        // The id of the channel left is still remembered. Giving way to home happens when the
        // opening path is chosen, because the channel is no longer in the list.
        QCOMPARE(flow->lastChannelId(), last);
        QVERIFY(!flow->chatStore()->channels().isEmpty());
        QCOMPARE(openingPath(*flow), u"/channels/"_s + flow->chatStore()->channels().first().id);
    }

    // Overwrites the copy between two starts, when no flow has it open. The next start must move
    // the unreadable file aside under a new name, still reach the signed-in page, and build
    // another copy from the server's data.
    void damagedCopyIgnored()
    {
        {
            QFile f(copyPath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, '\x5a'));
        }
        // These side files belong to the database just overwritten. With them gone, the start
        // meets the damaged file alone.
        for (const char *suffix : {"-wal", "-shm"})
            QFile::remove(copyPath() + QLatin1String(suffix));
        auto flow = signedIn();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QDir(m_dataDir.path()).entryList({QString(LocalCopy::defaultFileName() + u".damaged-*"_s)}, QDir::Files).size(), 1);
        // A fresh copy follows what the server sent.
        QTRY_VERIFY_WITH_TIMEOUT(flow->localCopy()->read(Session::normaliseInstanceUrl(m_base)), 5000);
    }

    void signOutLeavesNoCopy()
    {
        auto flow = signedIn();
        if (QTest::currentTestFailed())
            return;
        // Without a copy on disk first, its absence after sign-out would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copyPath()), 5000);
        flow->logout();
        QTRY_COMPARE_WITH_TIMEOUT(flow->page(), StartupFlow::Page::SignIn, 5000);
        // A write still queued at sign-out could create the file again. The queue is emptied and a
        // little more time given before looking, so a late write would be caught.
        flow->localCopy()->waitForWrites();
        QTest::qWait(200);
        QVERIFY(!QFile::exists(copyPath()));
        QVERIFY(!QFile::exists(copyPath() + u"-wal"_s));
    }

    // One account's waiting message, its row and its draft are its own:
    // signed out, and another account signed in on this computer, nothing of
    // them shows or goes under that account; with the first account back
    // they come back and the message goes, once, under its name.
    void accountsKeepTheirOwn()
    {
        const QString channelId = m_dev->channelOfType(u"public"_s).value(u"id"_s).toString();
        const QString posts = u"/elvent/api/v1/channels/"_s + channelId + u"/messages"_s;
        const QString text = u"Message de A en attente"_s;
        const QString draftKey = ChatStore::draftKey(channelId);
        const QString other = m_dev->otherUser();
        QVERIFY(!channelId.isEmpty() && !other.isEmpty());
        auto flow = signedIn();
        if (QTest::currentTestFailed())
            return;
        const QString a = flow->authStore()->user()->id;
        // Posts to this channel answer 503 while the rest of the instance works, so the message
        // waits although the application is online. The count of 1000 is far more than the
        // attempts made before sign-out.
        QVERIFY(m_dev->control(u"faults"_s, {{"path", posts}, {"method", "POST"}, {"count", 1000}, {"status", 503}}));
        {
            auto page = openChannel(channelId);
            page->send(text);
            QTRY_VERIFY_WITH_TIMEOUT(flow->chatStore()->messages(channelId).last()->sendState == SendState::Waiting, 10000);
        }
        flow->chatStore()->setDraft(draftKey, u"brouillon de A"_s);
        flow->logout();
        QTRY_COMPARE_WITH_TIMEOUT(flow->page(), StartupFlow::Page::SignIn, 5000);
        // Lifted while nobody is signed in. From here a post would go through, so finding none
        // under the other account means that the application sent none.
        m_dev->call("DELETE", u"/__test/faults"_s);
        // Taken between the two accounts, so the refused attempts before it do not matter and
        // later checks look at the difference.
        const int postsBefore = m_dev->requestsTo(posts, u"POST"_s);

        // Tells the instance which account the next sign-in gives, then signs in through the usual
        // path. The account a is asked for without an id, and the wait on the user's id confirms
        // who came in. A failed check leaves just this lambda, so callers test for failure.
        const auto signInAs = [&](const QString &userId) {
            QVERIFY(m_dev->control(u"sign_in_as"_s, {{"user_id", userId == a ? QString() : userId}}));
            flow->setInstanceField(m_base);
            QCoro::waitFor(flow->signIn());
            QTRY_COMPARE_WITH_TIMEOUT(flow->page(), StartupFlow::Page::SignedIn, 10000);
            // The page can change before the user is loaded, so the pointer is checked before its
            // id.
            QTRY_VERIFY_WITH_TIMEOUT(flow->authStore()->user() && flow->authStore()->user()->id == userId, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(flow->signedIn(), 5000);
        };
        signInAs(other);
        if (QTest::currentTestFailed())
            return;
        {
            auto page = openChannel(channelId);
            const MessageList rows = flow->chatStore()->messages(channelId);
            QVERIFY(std::none_of(rows.cbegin(), rows.cend(), [&](const MessagePtr &m) { return m->content == text; }));
            QVERIFY(flow->chatStore()->drafts().isEmpty());
            QCOMPARE(flow->signedIn()->outbox()->waitingCount(), 0);
            // That something does not happen cannot be waited for as a condition; a full second
            // with the channel open gives a wrong send time to show itself.
            QTest::qWait(1000);
            QCOMPARE(m_dev->requestsTo(posts, u"POST"_s), postsBefore);
        }
        flow->logout();
        QTRY_COMPARE_WITH_TIMEOUT(flow->page(), StartupFlow::Page::SignIn, 5000);

        signInAs(a);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(flow->chatStore()->drafts().value(draftKey), u"brouillon de A"_s, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(flow->signedIn()->outbox()->waitingCount(), 0, 15000);
        QStringList senders;
        // Collects one sender for each message with this text, so comparing with a list of a alone
        // checks two things at once: the message arrived once, and under the first account's name.
        for (const QJsonValue &m : serverMessages(channelId, flow->authStore()->accessToken()))
            if (m.toObject().value(u"content"_s).toString() == text)
                senders << m.toObject().value(u"senderId"_s).toString();
        QCOMPARE(senders, QStringList{a});
        // One post more than before the other account signed in: the waiting message went out in a
        // single attempt.
        QCOMPARE(m_dev->requestsTo(posts, u"POST"_s), postsBefore + 1);
        flow->logout();
        QTRY_COMPARE_WITH_TIMEOUT(flow->page(), StartupFlow::Page::SignIn, 5000);
    }
};

QTEST_MAIN(TestOfflineEndToEnd)
#include "tst_offline_e2e.moc"
