/*
 * Exercises one shared Appearance object from three sides: how the choice and the desktop scheme
 * combine into dark or light, how the zoom moves along its steps, and how both survive in a local
 * storage file. Being shared, the object carries state from one test to the next, so init() puts
 * it back to defaults before each test and each data row. Hosts and storages are local to a test
 * and are lent to the object by pointer.
 */
#include "Appearance.h"
#include "FakeHost.h"
#include "LocalStorage.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Scheme = HostBridge::ColourScheme;
// Lets the enum be a test table column: addColumn and QFETCH pass values by their registered meta
// type.
Q_DECLARE_METATYPE(HostBridge::ColourScheme)

// The look (choice and desktop) and the zoom, kept in a real local storage file.
class TstAppearance : public QObject {
    Q_OBJECT
    Appearance &a = *Appearance::instance();

private Q_SLOTS:
    // Storage and host are let go before choice and zoom are reset, so the resets cannot be
    // written into a store that an earlier row used.
    void init()
    {
        a.useStorage(nullptr);
        a.follow(nullptr);
        a.setChoice(QStringLiteral("system"));
        a.resetZoom();
    }

    void darkFollowsTheChoiceAndTheDesktop_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<Scheme>("desktop");
        QTest::addColumn<bool>("dark");
        QTest::newRow("system, desktop dark") << "system" << Scheme::Dark << true;
        QTest::newRow("system, desktop light") << "system" << Scheme::Light << false;
        QTest::newRow("system, no preference") << "system" << Scheme::NoPreference << false;
        QTest::newRow("light on a dark desktop") << "light" << Scheme::Dark << false;
        QTest::newRow("dark on a light desktop") << "dark" << Scheme::Light << true;
        // init() left the choice at "system", so an unknown word must end up there too, and the
        // dark desktop then decides.
        QTest::newRow("unknown choice stays system") << "blue" << Scheme::Dark << true;
    }
    void darkFollowsTheChoiceAndTheDesktop()
    {
        QFETCH(QString, choice);
        QFETCH(Scheme, desktop);
        QFETCH(bool, dark);
        FakeHost host;
        host.colourScheme = desktop;
        // The scheme is already set when following starts, so follow() has to take the current
        // value and not wait for a change.
        a.follow(&host);
        a.setChoice(choice);
        QCOMPARE(a.dark(), dark);
        QCOMPARE(a.desktopDark(), desktop == Scheme::Dark);
    }

    // The desktop changes while the app runs: the look follows at once, and
    // only the host followed last is heard.
    void followsTheDesktopLive()
    {
        FakeHost first, second;
        a.follow(&first);
        // Created after follow(), so the spy counts only what the scheme changes cause.
        QSignalSpy darkChanged(&a, &Appearance::darkChanged);
        first.setColourScheme(Scheme::Dark);
        QVERIFY(a.dark());
        QCOMPARE(darkChanged.size(), 1);
        first.setColourScheme(Scheme::Dark); // the same again: no change signalled
        QCOMPARE(darkChanged.size(), 1);

        a.follow(&second);
        // The new host was given no dark scheme, so following it must drop the dark look taken
        // from the first one.
        QVERIFY(!a.dark());
        first.setColourScheme(Scheme::Dark);
        QVERIFY(!a.dark());
        second.setColourScheme(Scheme::Dark);
        QVERIFY(a.dark());
        a.setChoice(QStringLiteral("light"));
        QVERIFY(!a.dark());
    }

    // A step goes to the nearest listed value strictly above or below, even when the start is not
    // a step itself: from 130, up gives 150 and down gives 125. Past an end the result is that
    // end, so 300 down is 200 and 10 up is 80.
    void zoomSteps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("to");
        QTest::newRow("up from 100") << 100 << 1 << 110;
        QTest::newRow("down from 100") << 100 << -1 << 90;
        QTest::newRow("up from 110") << 110 << 1 << 125;
        QTest::newRow("down from 125") << 125 << -1 << 110;
        QTest::newRow("top stays") << 200 << 1 << 200;
        QTest::newRow("bottom stays") << 80 << -1 << 80;
        QTest::newRow("between steps, up") << 130 << 1 << 150;
        QTest::newRow("between steps, down") << 130 << -1 << 125;
        QTest::newRow("beyond the top, down") << 300 << -1 << 200;
        QTest::newRow("below the bottom, up") << 10 << 1 << 80;
    }
    void zoomSteps()
    {
        QFETCH(int, from);
        QFETCH(int, direction);
        QFETCH(int, to);
        QCOMPARE(Appearance::stepZoom(from, direction), to);
    }

    // Both are read from local storage at start and written at each change;
    // values the storage holds that make no sense count as the defaults.
    void rememberedInLocalStorage_data()
    {
        QTest::addColumn<QString>("storedTheme");
        QTest::addColumn<QString>("storedZoom");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("zoom");
        QTest::newRow("stored") << "dark" << "150" << "dark" << 150;
        QTest::newRow("nothing stored") << "" << "" << "system" << 100;
        QTest::newRow("unreadable") << "sombre" << "grand" << "system" << 100;
        // A number outside the range is pulled to its nearest end, 900 to 200, while text that is
        // no number falls back to 100.
        QTest::newRow("out of range") << "light" << "900" << "light" << 200;
    }
    void rememberedInLocalStorage()
    {
        QFETCH(QString, storedTheme);
        QFETCH(QString, storedZoom);
        QFETCH(QString, choice);
        QFETCH(int, zoom);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("local-storage.sqlite3"));
        {
            LocalStorage storage(file);
            // An empty column means the key is not written at all, which is the first start.
            if (!storedTheme.isEmpty())
                storage.set(Appearance::themeKey(), storedTheme);
            if (!storedZoom.isEmpty())
                storage.set(Appearance::zoomKey(), storedZoom);
            a.useStorage(&storage);
            QCOMPARE(a.choice(), choice);
            QCOMPARE(a.zoomPercent(), zoom);
            // Reading wrote nothing back.
            QCOMPARE(storage.get(Appearance::themeKey()).value_or(QString()), storedTheme);
            // One step down from the loaded zoom: a stored 150 is saved as 125, the default 100 as
            // 90.
            a.zoomOut();
            // Passing through "light" makes "dark" a real change even in the row that starts out
            // dark.
            a.setChoice(QStringLiteral("light"));
            a.setChoice(QStringLiteral("dark"));
            // The shared object outlives this storage, so it must let go before the block ends.
            a.useStorage(nullptr);
        }
        // The first storage is closed by now, so what is read here comes from the file.
        LocalStorage reopened(file);
        QCOMPARE(reopened.get(Appearance::themeKey()), std::optional<QString>(QStringLiteral("dark")));
        QCOMPARE(reopened.get(Appearance::zoomKey()),
                 std::optional<QString>(QString::number(Appearance::stepZoom(zoom, -1))));
        a.useStorage(&reopened);
        QCOMPARE(a.choice(), QStringLiteral("dark"));
        a.useStorage(nullptr);
    }
};

QTEST_GUILESS_MAIN(TstAppearance)
#include "tst_appearance.moc"
