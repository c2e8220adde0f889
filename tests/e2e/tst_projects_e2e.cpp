// Projects against the dev instance over real sockets: a project channel
// created from the form, the demo agent's proposal arriving live, its
// approval from the panel and the bar turning to progress; and the projects
// tab's history on the seeded project channel.
#include "ChannelController.h"
#include "CreateProjectForm.h"
#include "DevInstance.h"
#include "ProjectHistory.h"
#include "ProjectView.h"
#include "SignedInClient.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestProjectsE2e : public QObject {
    Q_OBJECT
private:
    // The demo agent runs, five times faster than its usual pace.
    DevInstance m_dev{{u"--test-control"_s}};
    QString m_token;
    std::unique_ptr<SignedInClient> m_client;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        QVERIFY(m_dev.control(u"agent"_s, {{"enabled", true}, {"pace_percent", 20}}));
        const QString base = m_dev.baseUrl();
        const QString token = m_dev.signIn().access;
        QVERIFY(!token.isEmpty());
        m_client = std::make_unique<SignedInClient>(base, token, m_dev.network());
        m_client->publish(m_dev.demoUserId());
        m_client->app->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_client->app->connection()->getState(), CableState::Connected, 10000);
    }
    void cleanupTestCase()
    {
        if (m_client)
            m_client->app->stop();
        m_client.reset();
    }

    void proposalApprovedFromThePanel()
    {
        // A project channel from the form, with the only agent preselected or the first one chosen.
        CreateProjectForm form;
        QSignalSpy created(&form, &CreateProjectForm::created);
        form.open();
        QTRY_VERIFY_WITH_TIMEOUT(!form.agentsLoading(), 10000);
        QVERIFY(!form.agents().isEmpty());
        if (form.agentId().isEmpty())
            form.setAgentId(form.agents().first().toMap().value("agentId").toString());
        form.setName(u"Audit d'accessibilité"_s);
        form.setDescription(u"Vérifier le site public"_s);
        QVERIFY(form.canSubmit());
        form.submit();
        QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, 10000);
        const QString channelId = created.at(0).at(0).toString();
        QVERIFY(m_client->chat.channel(channelId));

        // The channel page open on it, and the bar's view.
        ChannelController page;
        page.setWindowFocused(true);
        page.setChannelId(channelId);
        page.componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10000);
        ProjectView bar;
        bar.setChannelId(channelId);

        // The agent's proposal arrives live and waits for approval.
        QTRY_VERIFY_WITH_TIMEOUT(bar.hasProject(), 15000);
        QVERIFY(bar.pendingApproval());
        QVERIFY(page.hasActiveProject());
        QCOMPARE(bar.barIcon(), u"clock"_s);
        QCOMPARE(bar.tickets()->count(), 4);
        QCOMPARE(bar.progressText(), u"0/4"_s);
        QCOMPARE(bar.actions().first().toMap().value("name").toString(), u"approve"_s);

        // Approved from the panel: the bar shows progress, the agent starts a ticket.
        bar.act(ProjectDecision::Approve);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.pendingApproval(), 10000);
        QCOMPARE(bar.barIcon(), u"zap"_s);
        QCOMPARE(bar.actions().first().toMap().value("name").toString(), u"pause"_s);
        QTRY_COMPARE_WITH_TIMEOUT(bar.status(), u"active"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bar.tickets()->data(bar.tickets()->index(0), TicketListModel::StatusRole).toString()
                                     == u"in_progress"_s,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bar.done() >= 1, 15000);
        QCOMPARE(bar.progressText(), u"%1/4"_s.arg(bar.done()));
        QCOMPARE(m_dev.requestsTo("/elvent/api/v1/channels/" + channelId + "/approve_project", "POST"), 1);
    }

    void historyOfTheSeededChannel()
    {
        const QString channelId = m_dev.channelNamed(u"refonte-site"_s).value("id").toString();
        QVERIFY(!channelId.isEmpty());
        ProjectHistory tab;
        ProjectView active;
        active.setChannelId(channelId);
        tab.setChannelId(channelId);
        QTRY_VERIFY_WITH_TIMEOUT(!tab.loading(), 10000);
        QVERIFY(!tab.empty());
        QVERIFY(active.hasProject());
        QCOMPARE(active.tickets()->count(), 6);
        QCOMPARE(tab.completed().size(), 2);
        QStringList icons;
        for (const QVariant &p : tab.completed())
            icons << p.toMap().value("icon").toString();
        QVERIFY(icons.contains(u"circle-check"_s));
        QVERIFY(icons.contains(u"circle-x"_s));
    }
};

QTEST_MAIN(TestProjectsE2e)
#include "tst_projects_e2e.moc"
