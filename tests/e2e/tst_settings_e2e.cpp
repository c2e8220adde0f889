// The settings dialog's model against the dev instance over real sockets: a
// change made in one run of the application is what the next run reads, and
// a change the server refuses is put back and never stored.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "DevInstance.h"
#include "SettingsModel.h"

#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// What one run of the application holds: its client, catalogue and the
// dialog's model, read once.
struct Run {
    // The order of these three matters: the catalogue points to the client and the model to the
    // catalogue, and members are destroyed in reverse, so the user of a pointer goes before its
    // target.
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    std::unique_ptr<SettingsModel> settings;

    // Builds the chain from client to model and starts the load without waiting for it. Call
    // read() before looking at a value.
    Run(const QString &base, const QString &token)
    {
        ApiClientOptions options;
        options.baseUrl = base;
        // The token is captured by value, so the callback does not depend on the constructor's
        // argument outliving the call.
        options.getToken = [token]() -> QCoro::Task<QString> { co_return token; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = base;
        settings = std::make_unique<SettingsModel>();
        // No storage object is handed over, which leaves the catalogue as the source of values
        // supplied here.
        settings->setStorage(nullptr);
        // Has to come before load(), which needs a catalogue to read from.
        settings->setCatalogue(catalogue.get());
        settings->load();
    }
    // False after ten seconds without a loaded model, so callers wrap it in QVERIFY.
    bool read() { return QTest::qWaitFor([this] { return settings->loaded(); }, 10000); }
    // Returns at once when nothing is being saved, so it is of use only if change() has already
    // marked the model as saving when it returns.
    bool settled() { return QTest::qWaitFor([this] { return !settings->saving(); }, 10000); }
};

} // namespace

// Uses two successive Run objects to stand for a restart: the first changes settings and is
// destroyed, the second reads them afresh with the same token. One test expects the new values in
// the second run, the other makes the instance refuse the write and expects the old value in both.
// The instance lives through all tests, so stored changes carry over.
class TestSettingsE2e : public QObject {
    Q_OBJECT
private:
    DevInstance m_instance;
    QString m_token;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_instance.start(&error), qPrintable(error));
        m_token = m_instance.signIn().access;
        QVERIFY(!m_token.isEmpty());
    }

    void aChangeSurvivesARestart()
    {
        {
            Run first(m_instance.baseUrl(), m_token);
            QVERIFY(first.read());
            // Guards the test's meaning: if 240 were already the stored value, reading it back
            // would prove nothing.
            QVERIFY(first.settings->emailDigestInterval() != 240);
            // The four changes follow one another with no wait between them, and one wait
            // afterwards covers them all.
            first.settings->change(u"emailDigestEnabled"_s, true);
            first.settings->change(u"emailDigestInterval"_s, 240);
            first.settings->change(u"dndEnabled"_s, true);
            first.settings->change(u"dndStart"_s, u"21:15"_s);
            QVERIFY(first.settled());
            QVERIFY(first.settings->failure().isEmpty());
        }
        Run second(m_instance.baseUrl(), m_token);
        QVERIFY(second.read());
        QCOMPARE(second.settings->emailDigestInterval(), 240);
        // The choices are counted from zero, so 240 is the fourth one.
        QCOMPARE(second.settings->intervalIndex(), 3);
        QVERIFY(second.settings->dndEnabled());
        QCOMPARE(second.settings->dndStart(), u"21:15"_s);
        // The start is the value stored by the first run, while 08:00 was not set in this test.
        QCOMPARE(second.settings->scheduleText(), u"Les notifications sont suspendues de 21:15 à 08:00"_s);
    }

    void aRefusedChangeIsNeverStored()
    {
        // Declared outside the block because it must outlive the first run and be compared in the
        // second.
        bool before = false;
        {
            Run first(m_instance.baseUrl(), m_token);
            QVERIFY(first.read());
            before = first.settings->showMessagePreview();
            // Set after the first read and limited to PATCH, so the save fails while the second
            // run can still load by GET.
            QVERIFY(m_instance.control(u"faults"_s, {{"path", "/elvent/api/v1/settings"}, {"method", "PATCH"},
                                                       {"status", 503}}));
            first.settings->change(u"showMessagePreview"_s, !before);
            // The model shows the new value before the server has answered. With true at the
            // start, this line sees false, and the check after the refusal sees true again.
            QCOMPARE(first.settings->showMessagePreview(), !before);
            QVERIFY(first.settled());
            QCOMPARE(first.settings->showMessagePreview(), before);
            QVERIFY(first.settings->failure().contains(u"503"_s));
        }
        Run second(m_instance.baseUrl(), m_token);
        QVERIFY(second.read());
        QCOMPARE(second.settings->showMessagePreview(), before);
    }
};

QTEST_MAIN(TestSettingsE2e)
#include "tst_settings_e2e.moc"
