/*
 * Checks the French and English interface texts and the icon lookup that goes with them. The
 * lookup rows go through both the static text() and the t() call made from QML, which must agree.
 * One test reads the client's source files and looks up the keys written there, so a key used in a
 * view but absent from a language is reported with its file. notHeldKeys() ties two tests
 * together: one demands that those keys stay out of the catalogue, and the source scan skips them.
 */
#include "TextCatalogue.h"

#include <memory>
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

using L = TextCatalogue::Language;

class TestTextCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothLanguagesHoldTheSameKeys()
    {
        const QStringList fr = TextCatalogue::keys(L::French);
        // Two empty lists would compare equal, so a minimum size is asked first. The comparison
        // below also requires the same order.
        QVERIFY(fr.size() > 200);
        QCOMPARE(fr, TextCatalogue::keys(L::English));
    }

    // Expected texts are French, since neither call names a language. A null default means that no
    // default is given, and then the key itself is the last resort.
    void lookup_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("defaultText");
        QTest::addColumn<QString>("expected");

        QTest::newRow("french") << "common.send" << QVariantMap() << QString() << "Envoyer";
        // A default never replaces a text the catalogue holds, so "Go" is ignored.
        QTest::newRow("french wins over default") << "common.submit" << QVariantMap() << "Go" << "Soumettre";
        QTest::newRow("unknown status -> default")
            << "activity.projectStatus.open" << QVariantMap() << "open" << "open";
        QTest::newRow("unknown, no default -> key") << "common.nope" << QVariantMap() << QString() << "common.nope";
        QTest::newRow("not held -> default") << "channels.createChannel" << QVariantMap() << "Créer un canal"
                                              << "Créer un canal";
        // The count is only inserted and picks no singular form, so 1 gives "1 outils".
        QTest::newRow("count, no singular")
            << "common.agentModal.tools" << QVariantMap{{"count", 1}} << QString() << "1 outils";
        QTest::newRow("start and end")
            << "common.settingsPage.dndScheduleInfo" << QVariantMap{{"start", "22:00"}, {"end", "08:00"}}
            << QString() << "Les notifications sont suspendues de 22:00 à 08:00";
        // Inserted values are not searched for placeholders again. The name contains {{count}} and
        // a count of 3 is supplied, yet the braces stay, and so do the HTML tags, unescaped.
        QTest::newRow("value inserted as is")
            << "common.sharedBy" << QVariantMap{{"name", "<b>{{count}}</b> & co"}, {"count", 3}} << QString()
            << "Partagé par <b>{{count}}</b> & co";
        QTest::newRow("missing value keeps placeholder")
            << "common.detailsOnDate" << QVariantMap() << QString() << "le {{date}}";
        // Placeholders are filled in a default just as in a held text: {{channel}} becomes
        // "général" although the key is unknown.
        QTest::newRow("default gets placeholders")
            << "x.y" << QVariantMap{{"channel", "général"}} << "dans {{channel}}" << "dans général";
    }
    void lookup()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, params);
        QFETCH(QString, defaultText);
        QFETCH(QString, expected);
        QCOMPARE(TextCatalogue::text(key, params, defaultText), expected);
        // The QML call carries the default inside the parameters.
        if (!defaultText.isNull())
            params.insert("defaultValue", defaultText);
        // The object that create() returns belongs to the caller here, hence the unique_ptr.
        QCOMPARE(std::unique_ptr<TextCatalogue>(TextCatalogue::create(nullptr, nullptr))->t(key, params), expected);
    }

    void keysViewsLeaveOut()
    {
        // Views look these up and must always show their French default.
        const QStringList notHeld = notHeldKeys();
        // Adding one of these keys to either language would make the catalogue's text win over the
        // default written in the view.
        for (const QString &key : notHeld) {
            QVERIFY2(!TextCatalogue::contains(L::French, key), qPrintable(key));
            QVERIFY2(!TextCatalogue::contains(L::English, key), qPrintable(key));
        }
    }

    // Every literal catalogue key in the client's sources exists in both
    // languages (keys that end with "." are prefixes completed from data).
    void everyKeyUsedInSourcesExists()
    {
        const QString root = sourceDir(QStringLiteral("client"));
        QVERIFY(!root.isEmpty());
        // Matches a whole quoted key in one of three groups, with any of the three quote signs:
        // "common.send" yields common.send. A template such as `common.${x}` does not match,
        // because "$" is outside the allowed characters.
        const QRegularExpression literal(
            QStringLiteral("[\"'`]((?:common|activity|nav)\\.[A-Za-z0-9_.]+)[\"'`]"));
        const QStringList notHeld = notHeldKeys();
        QStringList missing;
        int found = 0;
        QDirIterator it(root, {"*.cpp", "*.h", "*.qml", "*.js"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(file.readAll());
            for (const auto &m : literal.globalMatch(source)) {
                const QString key = m.captured(1);
                // A prefix such as "activity.projectStatus." is no key by itself, so looking it up
                // would report a false absence.
                if (key.endsWith(QLatin1Char('.')) || notHeld.contains(key))
                    continue;
                // Counts the keys really looked up, so that the check after the loop fails if the
                // scan reached no usable source.
                ++found;
                if (!TextCatalogue::contains(L::French, key) || !TextCatalogue::contains(L::English, key))
                    missing << QStringLiteral("%1 (%2)").arg(key, it.filePath());
            }
        }
        QVERIFY(found > 0);
        // Collecting first and failing once lists every absent key in a single run.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
    }

    void iconsByName()
    {
        QCOMPARE(TextCatalogue::iconUrl("user-plus"), QUrl("qrc:/icons/user-plus.svg"));
        QVERIFY(TextCatalogue::iconUrl("no-such-icon").isEmpty());
        // A name containing a path must not reach other resources, even if a file exists there.
        QVERIFY(TextCatalogue::iconUrl("../i18n/fr").isEmpty());
        // The first "hash" is the icon's name. The colour loses its "#", which would otherwise
        // begin a fragment in the address.
        QCOMPARE(TextCatalogue::coloredIconSource("hash", "#1d4ed8"), QString("image://elventicon/hash/1d4ed8"));
        // A name without an icon is printed by the failure message, so the culprit is known
        // without a debugger.
        for (const char *name : {"check-circle", "loader", "clock", "x-circle", "alert-triangle", "circle", "users",
                                 "eye", "alert-circle", "info", "tag", "settings", "message-square", "workflow",
                                 "user", "file", "hash", "chevron-right", "chevron-down"})
            QVERIFY2(TextCatalogue::hasIcon(name), name);
    }

private:
    // A folder of the source tree, whose place the build passes in (the test
    // may run from a build folder anywhere).
    static QString sourceDir(const QString &name)
    {
        // The macro must expand to a quoted string, because it is joined to "/" as adjacent
        // literals at compile time.
        return QStringLiteral(ELVENT_SOURCE_DIR "/") + name;
    }

    // A key moved into the catalogue has to leave this list: keysViewsLeaveOut() would fail on it,
    // and the source scan would go on skipping it.
    static QStringList notHeldKeys()
    {
        return {"channels.createChannel", "channels.name", "channels.description", "channels.type",
                "channels.public", "channels.publicDesc", "channels.private", "channels.privateDesc",
                "channels.members", "channels.searchPerson", "channels.create", "common.optional",
                "common.cancel", "common.searching", "common.search", "common.browse",
                "common.documentsRoot", "common.documentsEmpty", "directs.newMessage",
                "directs.searchPlaceholder", "directs.start", "settings.title", "settings.profile",
                "settings.preferences", "settings.firstName", "settings.lastName", "settings.logout"};
    }
};

QTEST_MAIN(TestTextCatalogue)
#include "tst_textcatalogue.moc"
