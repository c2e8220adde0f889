// Changes shown ahead of the server, against the dev instance with answers
// refused or held back: two quick presses whose answers come back in either
// order end on what the server holds, a press in one channel never shows in
// another, and a refused settings change never overwrites a later one.
#include "QmlWarningGuard.h"
#include "ChannelController.h"
#include "ChannelPreferences.h"
#include "DevInstance.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "SettingsModel.h"
#include "SignedInClient.h"
#include "StatusController.h"
#include "realtime/CableJson.h"
#include "TestWait.h"

#include <optional>
#include <QJsonArray>
#include <QRegularExpression>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A fault for the next matching request: refused (status) and/or held back (delay).
struct Fault {
    int status = 0;
    int delayMs = 0;
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestPendingE2e : public QObject {
    Q_OBJECT
    std::optional<QmlWarningGuard> m_warnings;
private:
    DevInstance m_dev;
    QString m_token;
    QString m_demoUser;
    QString m_channelA;
    QString m_channelB;

    // The channels as the sign-in load puts them in the store, without the
    // realtime link: only the answers move the store here.
    std::unique_ptr<SignedInClient> client()
    {
        auto c = std::make_unique<SignedInClient>(m_dev.baseUrl(), m_token, m_dev.network());
        c->chat.setChannels(waitTask(c->catalogue.channels.list()));
        return c;
    }
    Channel serverChannel(SignedInClient &c, const QString &id) { return waitTask(c.catalogue.channels.show(id)).channel; }

    // Faults are taken in the order they were added, one per request.
    bool addFaults(const QString &path, const QString &method, const QList<Fault> &faults)
    {
        for (const Fault &f : faults) {
            QJsonObject body{{"path", path}, {"method", method}};
            // An answer that is neither refused nor held back still takes its
            // place in the list, with the shortest delay.
            body.insert("delay_ms", f.delayMs > 0 ? f.delayMs : (f.status ? 0 : 1));
            if (f.status)
                body.insert("status", f.status);
            if (!m_dev.control(u"faults"_s, body))
                return false;
        }
        return true;
    }
    void setServerPreference(SignedInClient &c, const QString &id, const QString &preference)
    {
        waitTask(c.catalogue.channels.updateMembership(id, {{"notification_preference", preference}}));
        Channel partial;
        partial.notificationPreference = preference;
        partial.mark(Channel::NotificationPreference);
        c.chat.updateChannel(id, partial);
    }

private Q_SLOTS:
    // Every test fails on a warning of the views it loaded.
    void init() { m_warnings.emplace(); }
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        m_demoUser = m_dev.demoUserId();
        m_token = m_dev.signIn().access;
        QVERIFY(!m_token.isEmpty());
        for (const QJsonValue &v : m_dev.state().value("channels").toArray()) {
            const QJsonObject c = v.toObject();
            if (!c.value("member").toBool() || c.value("archived").toBool() || c.value("channelType") != "public"_L1)
                continue;
            (m_channelA.isEmpty() ? m_channelA : m_channelB) = c.value("id").toString();
            if (!m_channelB.isEmpty())
                break;
        }
        QVERIFY(!m_channelB.isEmpty());
    }
    void cleanup()
    {
        m_dev.call("DELETE", u"/__test/faults"_s);
        QVERIFY2(m_warnings->clean(), qPrintable(m_warnings->report()));
        m_warnings.reset();
    }

    // Two quick presses of the bell or the star, one refused, the answers in
    // either order: the view ends on the server's state.
    void twoQuickPressesEndOnTheServersState_data()
    {
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<Fault>("first");
        QTest::addColumn<Fault>("second");
        for (const bool favorite : {false, true}) {
            const char *what = favorite ? "star" : "bell";
            QTest::addRow("%s: first refused, answered first", what) << favorite << Fault{503, 0} << Fault{0, 400};
            QTest::addRow("%s: first refused, answered last", what) << favorite << Fault{503, 400} << Fault{};
            QTest::addRow("%s: second refused, answered first", what) << favorite << Fault{0, 400} << Fault{503, 0};
            QTest::addRow("%s: second refused, answered last", what) << favorite << Fault{} << Fault{503, 400};
        }
    }
    void twoQuickPressesEndOnTheServersState()
    {
        QFETCH(bool, favorite);
        QFETCH(Fault, first);
        QFETCH(Fault, second);
        auto c = client();
        setServerPreference(*c, m_channelA, u"all_messages"_s);
        ChannelPreferences header;
        header.setServices(&c->catalogue, &c->chat);
        header.setChannelId(m_channelA);
        QSignalSpy answers(&header, &ChannelPreferences::finished);
        QSignalSpy told(&header, &ChannelPreferences::refusalChanged);
        const bool before = favorite ? header.favorite() : header.muted();
        QVERIFY(favorite ? addFaults("/elvent/api/v1/channels/" + m_channelA + "/membership/favorite", "POST", {first, second})
                         : addFaults("/elvent/api/v1/channels/" + m_channelA + "/membership", "PATCH", {first, second}));

        const auto shown = [&] { return favorite ? header.favorite() : header.muted(); };
        favorite ? header.toggleFavorite() : header.toggleMute();
        QCOMPARE(shown(), !before);
        favorite ? header.toggleFavorite() : header.toggleMute();
        QCOMPARE(shown(), before); // the latest press is what shows
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 5000);
        for (const auto &answer : answers)
            QCOMPARE(answer.at(0).toString(), m_channelA);

        const Channel server = serverChannel(*c, m_channelA);
        if (favorite) {
            // One toggle went through.
            QCOMPARE(server.isFavorite, !before);
            QCOMPARE(header.favorite(), server.isFavorite);
        } else {
            QCOMPARE(server.isMuted(), first.status ? before : !before);
            QCOMPARE(header.muted(), server.isMuted());
            QCOMPARE(header.preference(), server.notificationPreference);
        }
        // The person is told of the refusal (a later success clears the notice).
        QVERIFY(!told.isEmpty());
        QCOMPARE(header.refusal().isEmpty(), answers.last().at(2).toBool());
        if (favorite) // leave the star as it was
            waitTask(c->catalogue.channels.toggleFavorite(m_channelA));
    }

    // The header survives a channel change: a press in A, then B is opened
    // before A's answer. B shows its own state and A's refusal leaves it alone;
    // the details dialog of A sees the same pending change and its refusal.
    void aPressStaysWithItsChannel()
    {
        auto c = client();
        setServerPreference(*c, m_channelA, u"all_messages"_s);
        setServerPreference(*c, m_channelB, u"mentions_only"_s);
        ChannelPreferences header, details;
        for (ChannelPreferences *p : {&header, &details}) {
            p->setServices(&c->catalogue, &c->chat);
            p->setChannelId(m_channelA);
        }
        QSignalSpy answers(&header, &ChannelPreferences::finished);
        QVERIFY(addFaults("/elvent/api/v1/channels/" + m_channelA + "/membership", "PATCH", {{503, 400}}));

        header.toggleMute();
        QVERIFY(header.muted());
        QVERIFY(details.muted());
        header.setChannelId(m_channelB);
        QVERIFY(!header.muted());
        QCOMPARE(header.preference(), u"mentions_only"_s);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 5000);
        QCOMPARE(answers.first().at(0).toString(), m_channelA);
        QCOMPARE(header.preference(), u"mentions_only"_s);
        QVERIFY(header.refusal().isEmpty()); // B's page is not told of A's refusal
        QCOMPARE(details.preference(), u"all_messages"_s);
        QVERIFY(!details.refusal().isEmpty());

        // Back in A: the server's value, and a later success clears the notice.
        header.setChannelId(m_channelA);
        QVERIFY(!header.muted());
        details.setPreference(u"muted"_s);
        QVERIFY(header.muted());
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 5000);
        QVERIFY(header.muted());
        QVERIFY(details.refusal().isEmpty());
        QCOMPARE(serverChannel(*c, m_channelA).notificationPreference, u"muted"_s);
        setServerPreference(*c, m_channelA, u"all_messages"_s);
    }

    // The real header over the page's controller, which survives a channel
    // change: the bell pressed in A does not ring in B, before or after A's
    // refusal lands, and A shows the server's value again.
    void theHeaderShowsTheOpenChannelsOwnState()
    {
        auto c = client();
        c->publish(m_demoUser);
        setServerPreference(*c, m_channelA, u"all_messages"_s);
        setServerPreference(*c, m_channelB, u"all_messages"_s);
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Conversation\n"
                          "Item { width: 900; height: 80; IconSet {} property alias page: page\n"
                          "  ChannelController { id: page }\n"
                          "  ChannelHeader { width: 900; controller: page } }",
                          QUrl(u"file:///header.qml"_s));
        QQuickWindow window;
        window.resize(900, 80);
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *rootItem = qobject_cast<QQuickItem *>(root.get());
        rootItem->setParentItem(window.contentItem());
        auto *page = root->property("page").value<ChannelController *>();
        page->setChannelId(m_channelA);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *bell = findItem(rootItem, u"header-mute"_s);
        QVERIFY(bell);
        const auto icon = [bell] { return bell->property("iconName").toString(); };
        QCOMPARE(icon(), u"bell"_s);
        QVERIFY(addFaults("/elvent/api/v1/channels/" + m_channelA + "/membership", "PATCH", {{503, 400}}));
        // Any holder on the same store hears every channel's answers.
        ChannelPreferences watcher;
        watcher.setServices(&c->catalogue, &c->chat);
        QSignalSpy answers(&watcher, &ChannelPreferences::finished);

        QTest::mouseClick(&window, Qt::LeftButton, {}, bell->mapToScene(bell->boundingRect().center()).toPoint());
        QCOMPARE(icon(), u"bell-off"_s);
        page->setChannelId(m_channelB);
        QCOMPARE(icon(), u"bell"_s);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 5000);
        QCOMPARE(answers.first().at(2).toBool(), false);
        QCOMPARE(icon(), u"bell"_s);
        page->setChannelId(m_channelA);
        QCOMPARE(icon(), u"bell"_s);
    }

    // Presence goes out on the realtime link: a change the link cannot carry
    // is not shown as done, the person is told, and the menu shows what the
    // server holds.
    void aPresenceChangeThatCannotLeaveIsToldNotShown()
    {
        auto c = client();
        c->publish(m_demoUser);
        c->start();
        QTRY_COMPARE_WITH_TIMEOUT(c->app->connection()->getState(), CableState::Connected, 10000);
        const QString presenceId = CableJson::identifier("Elvent::PresenceChannel", {});
        const auto serverPresence = [this] {
            for (const QJsonValue &v : m_dev.state().value("actors").toArray())
                if (v.toObject().value("id").toString() == m_demoUser)
                    return v.toObject().value("presence").toString();
            return QString();
        };
        StatusController status;
        QTRY_VERIFY_WITH_TIMEOUT(m_dev.cableCommands("subscribe", presenceId) > 0, 5000);
        QTest::qWait(200); // the subscription is confirmed
        QVERIFY(status.setAway());
        QVERIFY(status.away());
        QTRY_COMPARE_WITH_TIMEOUT(serverPresence(), u"away"_s, 5000);
        QVERIFY(status.refusal().isEmpty());

        QVERIFY(m_dev.control(u"cable/disconnect"_s, {{"reconnect", false}}));
        QTRY_VERIFY_WITH_TIMEOUT(c->app->connection()->getState() != CableState::Connected, 5000);
        QVERIFY(!status.setAvailable());
        QVERIFY(status.away());
        QVERIFY(!status.refusal().isEmpty());
        status.openEditor();
        status.setEditorText(u"En réunion"_s);
        QVERIFY(!status.save());
        QVERIFY(!status.hasCustomStatus());
        QVERIFY(status.editorOpen());
    }

    // A refused settings change is undone only when no later change of the
    // same key was sent: 60, then 15 (refused), then 240 (stored), in both
    // answer orders; the same for the do-not-disturb start time.
    void aRefusalNeverUndoesALaterChange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("refused");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Fault>("first");
        QTest::addColumn<Fault>("second");
        QTest::newRow("interval, refusal first") << u"emailDigestInterval"_s << QVariant(60) << QVariant(15)
                                                 << QVariant(240) << Fault{422, 0} << Fault{0, 400};
        QTest::newRow("interval, refusal last") << u"emailDigestInterval"_s << QVariant(60) << QVariant(15)
                                                << QVariant(240) << Fault{422, 400} << Fault{};
        QTest::newRow("dnd start, refusal first") << u"dndStart"_s << QVariant(u"08:00"_s) << QVariant(u"28:00"_s)
                                                  << QVariant(u"23:00"_s) << Fault{422, 0} << Fault{0, 400};
        QTest::newRow("dnd start, refusal last") << u"dndStart"_s << QVariant(u"08:00"_s) << QVariant(u"28:00"_s)
                                                 << QVariant(u"23:00"_s) << Fault{422, 400} << Fault{};
    }
    void aRefusalNeverUndoesALaterChange()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, start);
        QFETCH(QVariant, refused);
        QFETCH(QVariant, stored);
        QFETCH(Fault, first);
        QFETCH(Fault, second);
        m_warnings->allow(QRegularExpression(QStringLiteral("^\\[settings\\] change refused: .*injected_failure")));
        auto c = client();
        waitTask(c->catalogue.me.updateSettings({{"email_digest_enabled", true}, {"dnd_enabled", true}}));
        const QString snake = key == "dndStart"_L1 ? u"dnd_start"_s : u"email_digest_interval"_s;
        waitTask(c->catalogue.me.updateSettings({{snake, QJsonValue::fromVariant(start)}}));

        SettingsModel settings;
        settings.setStorage(nullptr);
        settings.setCatalogue(&c->catalogue);
        settings.load();
        QTRY_VERIFY_WITH_TIMEOUT(settings.loaded(), 5000);
        const auto shown = [&] {
            return key == "dndStart"_L1 ? QVariant(settings.dndStart()) : QVariant(settings.emailDigestInterval());
        };
        QCOMPARE(shown(), start);
        QVERIFY(addFaults(u"/elvent/api/v1/settings"_s, u"PATCH"_s, {first, second}));
        bool told = false;
        connect(&settings, &SettingsModel::stateChanged, this, [&] { told = told || !settings.failure().isEmpty(); });

        settings.change(key, refused);
        settings.change(key, stored);
        QCOMPARE(shown(), stored);
        QTRY_VERIFY_WITH_TIMEOUT(!settings.saving(), 5000);
        QCOMPARE(shown(), stored);
        QVERIFY(told); // the person is told

        const Settings server = waitTask(c->catalogue.me.settings());
        QCOMPARE(key == "dndStart"_L1 ? QVariant(server.dndStart) : QVariant(int(server.emailDigestInterval)), stored);
    }
};

QTEST_MAIN(TestPendingE2e)
#include "tst_pending_e2e.moc"
