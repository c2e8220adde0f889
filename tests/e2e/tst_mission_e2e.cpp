// A mission followed live against the dev instance's scripted agent: the
// stream and its live connection up to the agent's question, the answer, the
// end with its deliverables, the one automatic wake, and a message written
// from the workspace reaching the agent.
#include "AppContext.h"
#include "DevInstance.h"
#include "MissionBackend.h"
#include "MissionDeliverablesState.h"
#include "MissionFeed.h"
#include "MissionRules.h"
#include "MissionSendTarget.h"
#include "SignedInClient.h"

#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestMissionE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void followAnswerAndFinish();

private:
    DevInstance m_dev{{u"--test-control"_s}}; // with its agent
    QString m_token;
};

void TestMissionE2E::initTestCase()
{
    QString error;
    QVERIFY2(m_dev.start(&error), qPrintable(error));
    QVERIFY(m_dev.control(u"agent"_s, {{u"enabled"_s, true}, {u"pace_percent"_s, 15}}));
    m_token = m_dev.signIn().access;
    QVERIFY(!m_token.isEmpty());
    MissionBackend::setCurrent(nullptr); // the signed-in one
}

void TestMissionE2E::cleanupTestCase()
{
    AppContext::setCurrent(nullptr);
}

void TestMissionE2E::followAnswerAndFinish()
{
    SignedInClient client(m_dev.baseUrl(), m_token, m_dev.network());
    client.publish(m_dev.demoUserId());

    QString missionId, channelId;
    for (const QJsonValue &v : m_dev.state().value(u"missions"_s).toArray())
        if (v.toObject().value(u"status"_s).toString() == "queued"_L1) {
            missionId = v.toObject().value(u"id"_s).toString();
            channelId = v.toObject().value(u"channelId"_s).toString();
        }
    QVERIFY(!missionId.isEmpty());
    const QString missionPath = "/elvent/api/v1/missions/"_L1 + missionId;

    MissionFeed feed;
    QStringList statuses;
    connect(&feed, &MissionFeed::statusChanged, &feed, [&] { statuses << feed.status(); });
    feed.setMissionId(missionId);
    QVERIFY(feed.loading());
    QTRY_VERIFY_WITH_TIMEOUT(feed.connection() == "connected"_L1, 10000);

    // Live, up to the question.
    QTRY_VERIFY_WITH_TIMEOUT(feed.interactions().size() == 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(feed.status(), u"needs_input"_s, 5000);
    QVERIFY(statuses.contains(u"running"_s));
    QCOMPARE(feed.planTotal(), 3);
    QCOMPARE(feed.planDone(), 1);
    QCOMPARE(feed.toolCount(), 1);
    // The brief, then the agent's report.
    QCOMPARE(feed.narrative()->rowCount(), 2);
    QCOMPARE(feed.narrative()->index(0).data(MissionNarrativeModel::KindRole).toString(), u"user"_s);
    QCOMPARE(feed.narrative()->index(1).data(MissionNarrativeModel::KindRole).toString(), u"agent"_s);
    QSet<QString> seqs;
    for (const QJsonObject &e : feed.events())
        seqs.insert(MissionRules::seqKey(e));
    QCOMPARE(seqs.size(), feed.events().size()); // nothing twice between the stream and the live link

    const QVariantMap card = feed.interactions().first().toMap();
    QCOMPARE(card[u"kind"_s].toString(), u"choice"_s);
    feed.answerChoice(card[u"id"_s].toString(), {u"note"_s});
    QTRY_VERIFY_WITH_TIMEOUT(feed.interactions().isEmpty(), 10000);
    QCOMPARE(feed.narrative()->index(2).data(MissionNarrativeModel::KindRole).toString(), u"resolved"_s);
    QCOMPARE(m_dev.requestsTo(missionPath + "/interactions/"_L1 + card[u"id"_s].toString() + "/respond"_L1, u"POST"_s), 1);

    // The end: the result card, deliverables, and the one automatic wake.
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(u"done"_s), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dev.requestsTo(missionPath + "/wake"_L1, u"POST"_s), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(feed.refreshCount(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dev.requestsTo(missionPath + "/stream"_L1), 2, 5000);
    MissionDeliverablesState deliverables;
    deliverables.setMissionId(missionId);
    deliverables.load();
    QTRY_COMPARE_WITH_TIMEOUT(deliverables.files().size(), 1, 5000);
    QCOMPARE(deliverables.heading(), u" Livrables (1)"_s);
    const QVariantMap file = deliverables.files().first().toMap();
    QVERIFY(file[u"url"_s].toString().startsWith(m_dev.baseUrl() + "/documents/files/"_L1));
    QVERIFY(!file[u"size"_s].toString().isEmpty());

    // Woken, the agent works again and ends again: no second wake.
    QTRY_VERIFY_WITH_TIMEOUT(feed.connection() == "connected"_L1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(statuses.count(u"done"_s) == 2, 30000);
    QTest::qWait(300);
    QCOMPARE(m_dev.requestsTo(missionPath + "/wake"_L1, u"POST"_s), 1);

    // A message from the composer is a channel message the agent takes as input.
    MissionSendTarget target;
    target.setChannelId(channelId);
    QVERIFY(!target.send(u"   "_s));
    QVERIFY(target.send(u"Ajoute les prix publics, merci."_s));
    const int rows = feed.narrative()->rowCount();
    QTRY_VERIFY_WITH_TIMEOUT(feed.narrative()->rowCount() > rows, 10000);
    bool found = false;
    for (int r = rows; r < feed.narrative()->rowCount(); ++r)
        found = found || feed.narrative()->index(r).data(MissionNarrativeModel::TextRole).toString()
                             == u"Ajoute les prix publics, merci."_s;
    QVERIFY(found);
    QCOMPARE(m_dev.requestsTo("/elvent/api/v1/channels/"_L1 + channelId + "/messages"_L1, u"POST"_s), 1);
}

QTEST_GUILESS_MAIN(TestMissionE2E)
#include "tst_mission_e2e.moc"
