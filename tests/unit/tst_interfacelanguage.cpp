// Dates and file sizes read in the interface's one language, whatever the
// system's: the process runs with an English system locale, and each case
// runs again under several default locales.
#include "ChannelLists.h"
#include "ChannelRules.h"
#include "ComposerRules.h"
#include "DetailsRules.h"
#include "MissionRules.h"
#include "ProjectRules.h"
#include "models/MessageListModel.h"
#include "SidebarRules.h"

#include <QLocale>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// Before the application (and Qt's first look at the system locale).
const bool englishSystem = [] {
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("TZ", "UTC");
    return true;
}();
} // namespace

class TestInterfaceLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(englishSystem);
        QCOMPARE(QLocale::system().language(), QLocale::English);
    }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void datesFollowTheInterface_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *name : {"en_US", "en_GB", "de_DE", "ja_JP", "fr_FR"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void datesFollowTheInterface()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const QDate today(2027, 1, 4);

        // Day separators of the message list and of the activity feed.
        QCOMPARE(MessageListModel::dayLabel(QDate(2027, 1, 2), today), u"samedi 2 janvier"_s);
        QCOMPARE(MessageListModel::dayLabel(QDate(2025, 11, 30), today), u"dimanche 30 novembre 2025"_s);
        QCOMPARE(MessageListModel::dayLabel(today.addDays(-1), today), u"Hier"_s);
        QCOMPARE(SidebarRules::dayLabel(QDate(2027, 1, 2), today), u"samedi 2 janvier"_s);
        // The channel details' creation line.
        QCOMPARE(DetailsRules::createdLine(u"Ana"_s, u"2025-11-30T12:00:00.000Z"_s), u"Ana le 30 novembre 2025"_s);
        // Short dates: ended projects (and pins, in the same form).
        Project done;
        done.progressDone = 3;
        done.progressTotal = 4;
        done.completedAt = u"2026-02-07T09:30:00.000Z"_s;
        QVERIFY2(ProjectRules::historyLine(done).endsWith(u" · 07/02/2026"_s), qPrintable(ProjectRules::historyLine(done)));
    }

    // Every view shows sizes in one unit system: message rows, composer
    // chips and deliverables alike; the documents tab gives kilobytes a decimal.
    void sizesInOneUnitSystem_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("listed");
        QTest::newRow("bytes") << qint64(44) << u"44 B"_s << u"44 B"_s;
        QTest::newRow("last bytes") << qint64(1023) << u"1023 B"_s << u"1023 B"_s;
        QTest::newRow("1536 bytes") << qint64(1536) << u"2 KB"_s << u"1.5 KB"_s;
        QTest::newRow("just under a megabyte") << qint64(1048575) << u"1024 KB"_s << u"1024.0 KB"_s;
        QTest::newRow("megabytes") << qint64(3000000) << u"2.9 MB"_s << u"2.9 MB"_s;
        QTest::newRow("gigabytes") << qint64(3221225472) << u"3072.0 MB"_s << u"3072.0 MB"_s;
    }
    void sizesInOneUnitSystem()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, shown);
        QFETCH(QString, listed);
        for (const char *name : {"en_US", "fr_FR"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            QCOMPARE(ChannelRules::rowSizeText(bytes), shown);
            QCOMPARE(ComposerRules::sizeText(bytes), shown);
            QCOMPARE(MissionRules::sizeText(bytes), shown);
            QCOMPARE(ChannelRules::documentSizeText(bytes), listed);
            QCOMPARE(DocumentsController::subtitle(u"Ana"_s, bytes), u"Partagé par Ana · "_s + listed);
        }
    }
};

QTEST_GUILESS_MAIN(TestInterfaceLanguage)
#include "tst_interfacelanguage.moc"
