// Profile, status and settings against a real HTTP server on 127.0.0.1: each
// change merged at once and sent alone in snake_case, refused changes put
// back, the local desktop switch; and the status editor's rules.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "LocalStorage.h"
#include "ProfileRules.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "SettingsModel.h"
#include "stores/DeletePreference.h"
#include "StatusController.h"
#include "TestHttpServer.h"
#include "stores/PresenceStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A scripted settings resource: GET answers `held`; PATCH answers `patchStatus`.
struct Fixture {
    // Members are destroyed in reverse order, so the catalogue goes before the client it was
    // given, and the client before the server it talks to. Keep this order when adding members.
    TestHttpServer server;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    // Leaves out dndStart and dndEnd on purpose of the defaults test: a model that reads this has
    // to supply both times itself.
    QJsonObject held{{"emailDigestEnabled", true}, {"emailDigestInterval", 60}, {"showMessagePreview", true},
                     {"dndEnabled", false}, {"mentionsBypassDnd", false}};
    // Both statuses are read when a request arrives, so a test may change them between two
    // requests of the same fixture.
    int getStatus = 200;
    int patchStatus = 200;

    // The handler is set before listen(), and baseUrl() is asked for only once the server listens.
    Fixture()
    {
        // The lambda keeps `this`, so a fixture must stay where it was built; the tests hold it as
        // a local variable.
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            if (r.path != "/elvent/api/v1/settings")
                return {404, "{}"};
            // The body is the held settings even under a failing status, so a model that looked
            // only at the body would wrongly count as loaded.
            if (r.method == "GET")
                return {getStatus, QJsonDocument(held).toJson(QJsonDocument::Compact)};
            // A PATCH is never applied to `held`: the reply to an accepted change still carries
            // the old values. Methods other than GET all end here.
            return {patchStatus, patchStatus == 200 ? QJsonDocument(held).toJson() : R"({"error":"nope"})"};
        });
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
    }

    // Builds a model on this fixture's catalogue. The model must go before the fixture, which the
    // tests get by declaring the fixture first. With `load` false no read is started, so the
    // server sees no request from this call.
    std::unique_ptr<SettingsModel> model(bool load = true)
    {
        auto m = std::make_unique<SettingsModel>();
        m->setCatalogue(catalogue.get());
        m->setStorage(nullptr);
        if (load) {
            m->load();
            // Waits for the end of the read, not for its success, so a test with getStatus 500
            // goes on at once. A timeout only warns, and the test's own checks then decide.
            if (!QTest::qWaitFor([&] { return m->readEnded(); }, 5000))
                qWarning("settings not read");
        }
        return m;
    }

    // Bodies of the PATCH requests in order of arrival. The initial GET is left out, so a test can
    // compare the whole list with what it changed.
    QList<QJsonObject> patches() const
    {
        QList<QJsonObject> out;
        for (const RecordedRequest &r : server.requests())
            if (r.method == "PATCH")
                out << QJsonDocument::fromJson(r.body).object();
        return out;
    }
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changeIsMergedAndSentAloneInSnakeCase_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonObject>("sent");
        // `sent` is the complete body, so a PATCH that carried a second setting along would fail
        // the comparison.
        QTest::newRow("interval") << "emailDigestInterval" << QVariant(240) << QJsonObject{{"email_digest_interval", 240}};
        QTest::newRow("preview") << "showMessagePreview" << QVariant(false) << QJsonObject{{"show_message_preview", false}};
        QTest::newRow("dnd start") << "dndStart" << QVariant("21:30") << QJsonObject{{"dnd_start", "21:30"}};
        QTest::newRow("bypass") << "mentionsBypassDnd" << QVariant(true) << QJsonObject{{"mentions_bypass_dnd", true}};
    }
    void changeIsMergedAndSentAloneInSnakeCase()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QJsonObject, sent);
        Fixture f;
        auto m = f.model();
        QVERIFY(m->loaded());
        // The reply can only be handled once the event loop runs, which first happens in
        // QTRY_VERIFY below. The checks before it therefore see the state between sending and
        // answer.
        m->change(key, value);
        // Shown at once, with the saving indicator, before the server answers.
        QCOMPARE(m->values().value(key).toVariant(), value);
        QVERIFY(m->saving());
        QTRY_VERIFY(!m->saving());
        QCOMPARE(f.patches(), QList<QJsonObject>{sent});
        // Looks at the raw bytes, because 240.0 is still the number 240 in JSON and the parsed
        // comparison may not tell them apart.
        QCOMPARE(f.server.requests().constLast().body.contains(".0"), false);
        // The reply still holds the old value, for the first row 60 against the 240 just set. The
        // model must keep the changed value rather than take the one in the reply.
        QCOMPARE(m->values().value(key).toVariant(), value);
        QVERIFY(m->failure().isEmpty());
    }

    void refusedChangeIsPutBackAndShown()
    {
        Fixture f;
        // Only PATCH is refused; the read uses getStatus and still succeeds, so there is a known
        // value to go back to.
        f.patchStatus = 500;
        auto m = f.model();
        QVERIFY(m->showMessagePreview());
        // The value goes from true to false at once, then back to true when the 500 arrives.
        m->change("showMessagePreview", false);
        QVERIFY(!m->showMessagePreview());
        QTRY_VERIFY(!m->saving());
        QVERIFY(m->showMessagePreview());
        QVERIFY(m->failure().contains("500"));
        // The other settings are untouched.
        QCOMPARE(m->emailDigestInterval(), 60);
    }

    void nothingIsSentBeforeTheRead()
    {
        Fixture f;
        f.getStatus = 500;
        auto m = f.model();
        // A failed read is ended but not loaded, and change() depends on the second.
        QVERIFY(m->readEnded());
        QVERIFY(!m->loaded());
        // Without loaded values change() does nothing at all: no request goes out, and the switch
        // does not move locally either.
        m->change("dndEnabled", true);
        QVERIFY(f.patches().isEmpty());
        QVERIFY(!m->dndEnabled());
        // Reading again after a failure is allowed.
        f.getStatus = 200;
        m->load();
        QTRY_VERIFY(m->loaded());
    }

    void statusMenuSwitchWorksAfterAFailedRead()
    {
        Fixture f;
        f.getStatus = 500;
        auto m = f.model();
        QVERIFY(!m->dndEnabled());
        // Unlike change(), toggleDnd() works without loaded values. It starts from false, the
        // value shown after the failed read, and so sends true.
        m->toggleDnd();
        QVERIFY(m->dndEnabled());
        QTRY_VERIFY(!m->saving());
        // The outer parentheses are needed: the preprocessor would take the comma between the
        // inner braces as one between macro arguments.
        QCOMPARE(f.patches(), (QList<QJsonObject>{QJsonObject{{"dnd_enabled", true}}}));
        f.patchStatus = 422;
        // From true to false at once, then back to true on the 422. Putting back works here
        // although no read ever succeeded.
        m->toggleDnd();
        QVERIFY(!m->dndEnabled());
        QTRY_VERIFY(!m->saving());
        QVERIFY(m->dndEnabled());
    }

    void dndTimesDefaultWhenTheServerHasNone()
    {
        Fixture f;
        auto m = f.model();
        // Neither the read nor this PATCH's reply contains times, so the values below can only be
        // the model's defaults.
        m->change("dndEnabled", true);
        QTRY_VERIFY(!m->saving());
        QCOMPARE(m->dndStart(), "22:00");
        QCOMPARE(m->dndEnd(), "08:00");
        QCOMPARE(m->scheduleText(), "Les notifications sont suspendues de 22:00 à 08:00");
        // Only the end is changed, and the text follows before the server answers; the start keeps
        // its default of 22:00.
        m->change("dndEnd", "07:15");
        QCOMPARE(m->scheduleText(), "Les notifications sont suspendues de 22:00 à 07:15");
    }

    void intervalChoices_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("index");
        // These stand for 15, 30, 60 and 240 minutes, which is why a held 240 gives index 3.
        const QStringList four{"Toutes les 15 minutes", "Toutes les 30 minutes", "Toutes les heures",
                               "Toutes les 4 heures"};
        QTest::newRow("offered") << 240 << four << 3;
        // Zero in this table means that the server sends no interval. No choice is then selected,
        // hence -1.
        QTest::newRow("nothing held") << 0 << four << -1;
        // A held value outside the four gets an entry of its own, put first and not sorted in, so
        // its index is 0. 120 divides by 60 and is named in hours; 45 does not and is named in
        // minutes.
        QTest::newRow("whole hours") << 120 << (QStringList{"Toutes les 2 heures"} + four) << 0;
        QTest::newRow("minutes") << 45 << (QStringList{"Toutes les 45 minutes"} + four) << 0;
    }
    void intervalChoices()
    {
        QFETCH(int, held);
        QFETCH(QStringList, labels);
        QFETCH(int, index);
        Fixture f;
        // Must happen before model(), which reads the settings from the server straight away.
        f.held.insert("emailDigestInterval", held);
        if (held == 0)
            f.held.remove("emailDigestInterval");
        auto m = f.model();
        QStringList shown;
        for (const QVariant &c : m->intervalChoices())
            shown << c.toMap().value("label").toString();
        QCOMPARE(shown, labels);
        QCOMPARE(m->intervalIndex(), index);
    }

    void desktopSwitchIsLocal()
    {
        QTemporaryDir dir;
        // Declared after the directory and before the model, so the model goes first, then the
        // database, then the folder that holds its file.
        LocalStorage storage(dir.filePath("s.sqlite3"));
        Fixture f;
        // No read is made, so the empty request list checked below covers everything the switch
        // does.
        auto m = f.model(false);
        m->setStorage(&storage);
        QVERIFY(m->desktopNotifications()); // nothing stored: on
        m->setDesktopNotifications(false);
        QCOMPARE(storage.get(SettingsModel::DesktopSwitchKey), std::optional<QString>("false"));
        QVERIFY(!m->desktopNotifications());
        QVERIFY(f.server.requests().isEmpty());
        // Written past the model, which is then given the storage again to make it read the value
        // anew. A text it does not know counts as on, just like nothing stored.
        storage.set(SettingsModel::DesktopSwitchKey, "garbage");
        m->setStorage(&storage);
        QVERIFY(m->desktopNotifications());
    }

    // Asking before deleting: off until chosen, kept on this computer only.
    void deleteConfirmationIsLocal()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath("s.sqlite3"));
        Fixture f;
        auto m = f.model(false);
        m->setStorage(&storage);
        QVERIFY(!m->confirmDelete());
        QSignalSpy changed(m.get(), &SettingsModel::confirmDeleteChanged);
        m->setConfirmDelete(true);
        QCOMPARE(storage.get(DeletePreference::Key), std::optional<QString>("true"));
        // Reads the storage directly, so code that has no SettingsModel sees the same choice.
        QVERIFY(DeletePreference::asksFirst(&storage));
        QCOMPARE(changed.size(), 1);
        QVERIFY(f.server.requests().isEmpty());
        // A second model on the same storage shows that the choice was stored and not merely
        // remembered by the first one.
        auto again = f.model(false);
        again->setStorage(&storage);
        QVERIFY(again->confirmDelete());
    }

    void initials_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both names") << "ada" << "lovelace" << "x" << "AL";
        // One given name is enough to ignore the display name, here "x". The display name counts
        // only when both names are empty, and "?" is the last resort.
        QTest::newRow("first only") << "ada" << "" << "x" << "A";
        QTest::newRow("display name") << "" << "" << "zoé" << "Z";
        QTest::newRow("nothing") << "" << "" << "" << "?";
        // This emoji takes two UTF-16 units in a QString, so taking just the first QChar would
        // leave half a character.
        QTest::newRow("emoji kept whole") << "" << "" << "🙂 bob" << "🙂";
    }
    void initials()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, display);
        QFETCH(QString, expected);
        QCOMPARE(ProfileRules::initials(first, last, display), expected);
    }

    void timeOfDay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("evening") << "23:30" << true;
        QTest::newRow("midnight") << "00:00" << true;
        QTest::newRow("hour 24") << "24:00" << false;
        QTest::newRow("hour 28") << "28:00" << false;
        QTest::newRow("minute 60") << "08:60" << false;
        // Has the right length and the colon in its place, but blanks where digits must be.
        QTest::newRow("unfinished") << "2 :3 " << false;
        QTest::newRow("one digit hour") << "8:00" << false;
        // Also five characters with the colon third. Number parsing such as toInt() accepts signs,
        // so each place has to be checked for a digit.
        QTest::newRow("signs") << "+1:-5" << false;
    }
    void timeOfDay()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ProfileRules::isTimeOfDay(text), valid);
    }

    // The preferences tab in a window: typing over a time sends nothing and
    // keeps the focus, another setting's change leaves the typed text alone,
    // Enter sends the whole time once; a time that is none is not sent and
    // the field shows the held one again when it loses the focus.
    void dndTimeFieldIsEditedAsAWhole()
    {
        Fixture f;
        auto m = f.model();
        // This sends a PATCH of its own. Waiting for it lets the count taken in `sent` start from
        // a settled state.
        m->change("dndEnabled", true);
        QTRY_VERIFY(!m->saving());
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Workspace\n"
                          "Item { id: root; width: 600; height: 700; IconSet {} property var model\n"
                          "  PreferencesTab { width: 600; settings: root.model } }",
                          QUrl(u"file:///preferences.qml"_s));
        QQuickWindow window;
        window.resize(600, 700);
        // Declared after the model, the engine and the window, so the items are destroyed before
        // the things they use. The model is passed as an initial property, so it is set before
        // creation completes.
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{u"model"_s, QVariant::fromValue<QObject *>(m.get())}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *rootItem = qobject_cast<QQuickItem *>(root.get());
        // Puts the item into the window's scene, without which it would neither be shown nor get
        // keys. Ownership stays with `root`.
        rootItem->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *start = findItem(rootItem, u"time-dndStart"_s);
        QQuickItem *end = findItem(rootItem, u"time-dndEnd"_s);
        QVERIFY(start && end);
        QCOMPARE(end->property("text").toString(), u"08:00"_s);
        // Later counts are relative to this one, so the PATCH that enabled do-not-disturb does not
        // matter.
        const int sent = f.patches().size();

        end->forceActiveFocus();
        // From the start of "08:00" each digit replaces the one under the cursor and the colon is
        // stepped over: 2, 3, 3, 0 gives "23:30".
        end->setProperty("cursorPosition", 0);
        for (const char c : {'2', '3', '3', '0'})
            QTest::keyClick(&window, c);
        QCOMPARE(end->property("text").toString(), u"23:30"_s);
        QVERIFY(end->hasActiveFocus());
        m->change("mentionsBypassDnd", true); // a model change while typing
        QTRY_VERIFY(!m->saving());
        QCOMPARE(end->property("text").toString(), u"23:30"_s);
        QVERIFY(end->hasActiveFocus());
        // One more PATCH, the one for mentionsBypassDnd: the four typed digits have sent nothing.
        QCOMPARE(f.patches().size(), sent + 1);
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_VERIFY(!m->saving());
        QCOMPARE(f.patches().size(), sent + 2);
        QCOMPARE(f.patches().last(), (QJsonObject{{"dnd_end", "23:30"}}));
        QCOMPARE(m->dndEnd(), u"23:30"_s);

        end->setProperty("cursorPosition", 0);
        // Typed over the first digit of "23:30", this gives "93:30", which is no time of day.
        QTest::keyClick(&window, '9');
        QCOMPARE(end->property("text").toString(), u"93:30"_s);
        // Moving the focus to the other field ends the edit. The invalid text gives way to the
        // model's value, and the PATCH count stays the same.
        start->forceActiveFocus();
        QCOMPARE(end->property("text").toString(), u"23:30"_s);
        QCOMPARE(f.patches().size(), sent + 2);
    }

    void statusEditor()
    {
        PresenceStore presence;
        // Set before the editor opens, because openEditor() fills the emoji and text from the
        // status in the store.
        presence.setMyCustomStatus("☕", "Pause");
        StatusController status;
        // The controller works on this store, which is declared first and so outlives it.
        status.setPresence(&presence);
        status.openEditor();
        QCOMPARE(status.editorEmoji(), "☕");
        QCOMPARE(status.editorText(), "Pause");

        // Picking the selected emoji unselects it; nothing given: no save.
        status.pickEmoji("☕");
        status.setEditorText("");
        QVERIFY(!status.canSave());
        // A refused save() returns false and leaves the editor open, so nothing typed is lost.
        QVERIFY(!status.save());
        QVERIFY(status.editorOpen());

        // An emoji alone is a status; the text part is left out.
        status.pickEmoji("🎉");
        QVERIFY(status.canSave());
        QVERIFY(status.save());
        QVERIFY(!status.editorOpen());
        QVERIFY(presence.myCustomStatus());
        QCOMPARE(presence.myCustomStatus()->emoji, "🎉");
        // The editor held an empty text, which is not a null QString. Saving has to turn it into
        // null to mean that there is no text.
        QVERIFY(presence.myCustomStatus()->text.isNull());

        // The text is cut at 100 characters.
        status.openEditor();
        // 150 characters go in and the first limit met is the setter's, so the editor never holds
        // more than save() may store.
        status.setEditorText(QString(150, u'a'));
        QCOMPARE(status.editorText().size(), 100);

        // Acts on the stored status directly, without going through save().
        status.clear();
        QVERIFY(!presence.myCustomStatus());
        QVERIFY(!status.hasCustomStatus());
    }
};

// Creates the application object that the window test and the event loop need.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
