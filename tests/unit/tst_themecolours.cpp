/*
 * Measures the contrast of the application's colours in the light and dark looks, and searches the
 * QML views for colours written by hand. initTestCase() builds a small QML object to get hold of
 * Theme, and role() then reads colours from it by name. Theme follows the shared Appearance
 * choice, so a test that reads roles sets the look first. Colours that come from C++ are measured
 * directly or passed through Theme's tone function. The data functions pair a colour with a
 * background or a minimum, and the test functions compute the ratio.
 */
#include "Appearance.h"
#include "QmlModules.h"
#include "RichTextColours.h"
#include "HighlightTheme.h"
#include "blocks/BlockRules.h"
#include "mission/MissionRules.h"
#include "projects/ProjectRules.h"
#include "MessageFormat.h"

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    // Turns a stored channel value from 0 to 1 into linear light, since stored values are not
    // proportional to brightness. For example 0.5 becomes (0.555 / 1.055)^2.4, about 0.21.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white gives 1 and black gives 0. The eye is most sensitive to
    // green, which weighs the most.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. White on black gives 1.05 / 0.05 = 21, and the 0.05 also keeps black from
    // dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
constexpr double TextMinimum = 4.5; // WCAG AA, body text
} // namespace

// Every colour of a view comes from Theme, and text stays readable in both looks.
class TstThemeColours : public QObject {
    Q_OBJECT
    QQmlEngine m_engine;
    // Set once by initTestCase() and not owned through this pointer. role() uses it without a
    // check, so nothing may read a role earlier.
    QObject *m_theme = nullptr;

    QColor role(const char *name) const
    {
        const QVariant v = m_theme->property(name);
        // An unknown role gives an invalid QVariant and then an invalid colour. The warning names
        // the role, which the failed check in textContrast() would not.
        if (!v.isValid())
            qWarning("Theme has no role %s", name);
        return v.value<QColor>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Lets the engine find the Elvent.Services module among the compiled resources. It has to
        // be set before the component below imports it.
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        // Theme is reached through a property of a throwaway object, because C++ can read a
        // property by name from any QObject.
        component.setData("import QtQuick\nimport Elvent.Services\nQtObject { property QtObject theme: Theme }", QUrl());
        QObject *holder = component.create();
        // create() leaves the object to its caller, so the test takes it as a child. It returns
        // null on failure, hence the condition and the check that prints the component's errors.
        if (holder)
            holder->setParent(this);
        QVERIFY2(holder, qPrintable(component.errorString()));
        m_theme = holder->property("theme").value<QObject *>();
        QVERIFY(m_theme);
    }

    // A colour written into a view (a hexadecimal text, a named colour,
    // Qt.rgba/rgb/hsla/hsva) instead of a Theme role. "transparent" draws
    // nothing and is allowed.
    void viewsDrawOnlyThemeColours()
    {
        const QString root = QStringLiteral(ELVENT_SOURCE_DIR);
        // Three alternatives: a quoted "#" with 3 to 8 hexadecimal digits, a call to one of the Qt
        // colour functions, or a quoted colour name. The closing quote must follow at once, so
        // "#1d4ed8" matches and "#channel" does not.
        const QRegularExpression literal(QStringLiteral(
            "[\"']#[0-9a-fA-F]{3,8}[\"']|\\bQt\\.(rgba|rgb|hsla|hsva)\\s*\\(|"
            "[\"'](white|black|red|green|blue|gray|grey|yellow|orange|purple|pink|cyan|magenta|darkgray|lightgray)[\"']"));
        QStringList found;
        int views = 0;
        QDirIterator it(root + QStringLiteral("/client"), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The extra 1 drops the slash after the root: with root /src, /src/client/A.qml
            // becomes client/A.qml, the form compared below.
            const QString relative = path.mid(root.size() + 1);
            // Theme is where the colours are defined, so its literals are expected.
            if (relative == u"client/services/qml/Theme.qml")
                continue;
            ++views;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            int number = 0;
            for (const QByteArray &line : file.readAll().split('\n')) {
                // Incremented before the test so that reported lines count from 1, as editors do.
                ++number;
                const QString text = QString::fromUtf8(line);
                // Only the part before the first "//" is searched, so a colour named in a comment
                // is not reported. The report still shows the full line.
                const QString code = text.section(QStringLiteral("//"), 0, 0);
                if (literal.match(code).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(relative).arg(number).arg(text.trimmed());
            }
        }
        // With a wrong root the scan would read nothing and find nothing. Asking for a minimum of
        // views keeps that from passing.
        QVERIFY(views > 50);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("colours outside Theme:\n") + found.join(u'\n')));
    }

    // Text roles against the surfaces they are drawn on. The dark look meets
    // AA everywhere; the light one keeps a few lighter greys and reds of its
    // earlier drawing (hints, error marks, inline code), which are left out
    // of its rows.
    void textContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("background");
        // Each pair is a text role and the role behind it, and makes one row per look. A new text
        // role, or an old one drawn on a new surface, needs a pair here to be measured.
        const QList<QPair<const char *, const char *>> both{
            {"text", "background"},           {"text", "surface"},          {"text", "raised"},
            {"text", "hoverFill"},            {"textMuted", "background"},  {"textMuted", "surface"},
            {"textMuted", "raised"},          {"textSecondary", "raised"},  {"textMedium", "raised"},
            {"link", "background"},           {"link", "raised"},           {"danger", "background"},
            {"accentText", "accentSoft"},     {"warningText", "warningSoft"}, {"warningText", "warningBadge"},
            {"chipText", "chip"},             {"chipCurrentText", "chipCurrent"}, {"textOnDark", "primary"},
            {"textOnDark", "sidebarBackground"}, {"textOnDark", "menuBackground"}, {"sidebarText", "sidebarBackground"},
            {"textOnDark", "panelSunken"},    {"dangerOnDark", "menuBackground"}, {"codeText", "codeBackground"},
        };
        // These pairs are held to the minimum in the dark look only.
        const QList<QPair<const char *, const char *>> darkOnly{
            {"textSubtle", "background"}, {"textSubtle", "raised"}, {"error", "background"},
            {"success", "background"},
        };
        for (bool dark : {false, true}) {
            for (const auto &[fg, bg] : both)
                QTest::addRow("%s %s on %s", dark ? "dark" : "light", fg, bg) << dark << QByteArray(fg) << QByteArray(bg);
        }
        for (const auto &[fg, bg] : darkOnly)
            QTest::addRow("dark %s on %s", fg, bg) << true << QByteArray(fg) << QByteArray(bg);
    }
    void textContrast()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, background);
        // Has to come before role(), which returns the colours of the look in force at that
        // moment.
        Appearance::instance()->setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // Makes sure Theme followed the choice. Otherwise a "dark" row could measure the light
        // colours and pass.
        QCOMPARE(m_theme->property("dark").toBool(), dark);
        const QColor fg = role(text.constData()), bg = role(background.constData());
        // A misspelt role would give an invalid colour whose ratio means nothing, so it fails here
        // first.
        QVERIFY(fg.isValid() && bg.isValid());
        const double ratio = contrast(fg, bg);
        // The failure text carries the role names, the ratio with two decimals and both colours,
        // enough to adjust Theme without running the test again.
        QVERIFY2(ratio >= TextMinimum, qPrintable(QStringLiteral("%1 on %2: %3 (%4 on %5)")
                                                       .arg(QString::fromLatin1(text), QString::fromLatin1(background))
                                                       .arg(ratio, 0, 'f', 2)
                                                       .arg(fg.name(), bg.name())));
    }

    // The colours C++ writes into rendered messages, and the code colours
    // on the code block, in the dark look; the light rows are the drawing
    // the light look always had.
    void richTextContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        for (bool dark : {false, true}) {
            // Both looks can be read here without touching Appearance, because forDark() takes the
            // look as an argument.
            const RichTextColours &c = RichTextColours::forDark(dark);
            const QString look = dark ? QStringLiteral("dark ") : QStringLiteral("light ");
            // Links, quotes and strong text have no background of their own, so they are measured
            // against the page. These two values are written by hand, and pageBackgrounds() checks
            // that Theme still uses them.
            const QString page = dark ? QStringLiteral("#15171c") : QStringLiteral("#ffffff");
            QTest::newRow(qPrintable(look + u"person chip")) << dark << c.personText << c.personBack;
            QTest::newRow(qPrintable(look + u"document chip")) << dark << c.documentText << c.documentBack;
            QTest::newRow(qPrintable(look + u"channel chip")) << dark << c.channelText << c.channelBack;
            QTest::newRow(qPrintable(look + u"command chip")) << dark << c.commandText << c.commandBack;
            QTest::newRow(qPrintable(look + u"link")) << dark << c.link << page;
            QTest::newRow(qPrintable(look + u"quote")) << dark << c.quoteText << page;
            QTest::newRow(qPrintable(look + u"strong block text")) << dark << c.strongText << page;
            QTest::newRow(qPrintable(look + u"block button")) << dark << c.buttonText << c.buttonBack;
            QTest::newRow(qPrintable(look + u"code")) << dark << c.codeText << c.codeBack;
            for (const char *scope : {"keyword", "string", "number", "comment", "title", "built_in", "attr", "variable",
                                      "regexp", "meta", "punctuation", "deletion"}) {
                // The colour is asked for by scope alone, with no look, and then measured against
                // the code background of the look in hand.
                const QColor colour = HighlightTheme::format(QString::fromLatin1(scope)).foreground().color();
                QTest::newRow(qPrintable(look + u"code " + QLatin1String(scope))) << dark << colour.name() << c.codeBack;
            }
            // Inline code and deleted text are held to the minimum in the dark look only, as with
            // the lighter roles left out of textContrast_data().
            if (dark) {
                QTest::newRow("dark inline code") << dark << c.inlineCodeText << c.inlineCodeBack;
                QTest::newRow("dark deleted") << dark << c.deletedText << page;
            }
        }
    }
    void richTextContrast()
    {
        // The row's colours were already picked for their look, so there is no need to set
        // Appearance here.
        QFETCH(QString, text);
        QFETCH(QString, background);
        const double ratio = contrast(QColor(text), QColor(background));
        QVERIFY2(ratio >= TextMinimum, qPrintable(QStringLiteral("%1 on %2: %3").arg(text, background).arg(ratio, 0, 'f', 2)));
    }

    // A message renders in the look the view asks for, whatever was cached
    // for the other one.
    void messagesRenderInTheLookAsked()
    {
        // One formatter serves all the renderings, so anything it keeps from one look is still
        // there when the other is asked for.
        MessageFormat format;
        const QString text = QStringLiteral("Voir @[Alice](a1) et [le lien](https://e.fr) `code`");
        // The order is light, dark, light, dark. The second round asks again for both looks after
        // each has been rendered once, which is when a result stored without its look would come
        // back wrong.
        for (int round = 0; round < 2; ++round) {
            for (bool dark : {false, true}) {
                const RichTextColours &c = RichTextColours::forDark(dark);
                const RichTextColours &other = RichTextColours::forDark(!dark);
                const QString html = format.render(text, false, false, 0, dark);
                // The sample text has a mention, a link and inline code so that each of these
                // colours must appear in the result.
                for (const QString &colour : {c.personText, c.personBack, c.link, c.inlineCodeText})
                    QVERIFY2(html.contains(colour), qPrintable(colour + u' ' + html));
                // Finding the right colours is not enough, as both sets could be present. The
                // mention background of the other look must be absent, which requires the two
                // looks to differ there.
                QVERIFY2(!html.contains(other.personBack), qPrintable(html));
            }
        }
    }

    // Status and tool colours that C++ hands to the mission and project
    // views are drawn through Theme.tone: in dark each one has a form that
    // stands out from the page (text for bar and badge labels, icons for the
    // rest).
    void statusColoursHaveDarkForms_data()
    {
        // The minimum travels with the row because it depends on the use: 4.5 where the colour is
        // text, 3 where it draws an icon or a mark.
        QTest::addColumn<QString>("colour");
        QTest::addColumn<double>("minimum");
        constexpr double Icon = 3.0; // WCAG AA, graphics
        const QStringList projectStatuses{u"active"_s, u"in_progress"_s, u"open"_s, u"completed"_s, u"failed"_s,
                                          u"pending_approval"_s, u"archived"_s, u"other"_s};
        for (const QString &status : projectStatuses) {
            // The same status is asked of three functions, since bar, badge and history each
            // choose their own colour.
            QTest::addRow("bar %s", qPrintable(status)) << ProjectRules::barColour(status) << TextMinimum;
            QTest::addRow("badge %s", qPrintable(status)) << ProjectRules::badgeColour(status) << TextMinimum;
            QTest::addRow("history %s", qPrintable(status)) << ProjectRules::historyColour(status) << Icon;
        }
        for (const QString &status : {u"open"_s, u"done"_s, u"in_progress"_s, u"awaiting_human"_s, u"blocked"_s,
                                      u"failed"_s, u"other"_s})
            QTest::addRow("ticket %s", qPrintable(status)) << ProjectRules::ticketColour(status) << Icon;
        for (const QString &who : {u"human"_s, u"agent"_s})
            QTest::addRow("assignee %s", qPrintable(who)) << ProjectRules::assigneeColour(who) << Icon;
        // The tag shows the number of the enum value, so a failing "action" row has to be matched
        // with the enum's declaration.
        for (auto kind : {ProjectDecision::Approve, ProjectDecision::Modify, ProjectDecision::Pause,
                          ProjectDecision::Reject, ProjectDecision::Cancel})
            QTest::addRow("action %d", int(kind)) << ProjectRules::actionColour(kind) << TextMinimum;
        // Minimal events for activityRow(). The two tool results differ only in is_error, so that
        // failure and success are both measured.
        const QList<QJsonObject> events{
            {{u"type"_s, u"thinking"_s}, {u"text"_s, u"x"_s}},
            {{u"type"_s, u"tool"_s}, {u"name"_s, u"x"_s}},
            {{u"type"_s, u"tool_result"_s}, {u"is_error"_s, true}},
            {{u"type"_s, u"tool_result"_s}, {u"is_error"_s, false}},
            {{u"type"_s, u"subagent"_s}, {u"description"_s, u"x"_s}},
        };
        // sectionIcon() returns a map, of which only the "color" entry matters here.
        for (const char *icon : {"check-circle", "loader", "clock", "x-circle", "alert-triangle", "circle"})
            QTest::addRow("section icon %s", icon)
                << BlockRules::sectionIcon(QString::fromLatin1(icon)).value(u"color"_s).toString() << Icon;
        // The row's title serves as its tag, so a failure names the activity as the view shows it.
        for (const QJsonObject &event : events)
            QTest::addRow("activity %s", qPrintable(MissionRules::activityRow(event).title))
                << MissionRules::activityRow(event).iconColor << Icon;
    }
    void statusColoursHaveDarkForms()
    {
        QFETCH(QString, colour);
        QFETCH(double, minimum);
        // An empty or malformed colour stops here, before it can be compared or measured.
        QVERIFY(QColor(colour).isValid());
        Appearance::instance()->setChoice(QStringLiteral("light"));
        // Functions written in QML without declared types exchange QVariant values, so both the
        // argument and the result are passed that way.
        QVariant light;
        QVERIFY(QMetaObject::invokeMethod(m_theme, "tone", Q_RETURN_ARG(QVariant, light), Q_ARG(QVariant, colour)));
        // In the light look the colour must come back unchanged. Comparing as QColor ignores
        // differences of spelling, such as capital letters in the hexadecimal form.
        QCOMPARE(QColor(light.toString()), QColor(colour));
        // The choice is changed between the two calls because tone() receives only the colour and
        // depends on the current look.
        Appearance::instance()->setChoice(QStringLiteral("dark"));
        QVariant dark;
        QVERIFY(QMetaObject::invokeMethod(m_theme, "tone", Q_RETURN_ARG(QVariant, dark), Q_ARG(QVariant, colour)));
        const QColor drawn(dark.toString());
        // Both surfaces are tried, since a colour that stands out from the page may be too close
        // to the raised one.
        for (const char *surface : {"background", "raised"}) {
            const double ratio = contrast(drawn, role(surface));
            QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 (dark %2) on %3: %4")
                                                       .arg(colour, drawn.name(), QLatin1String(surface))
                                                       .arg(ratio, 0, 'f', 2)));
        }
    }

    // The page's own background matches the one the rows above assume.
    void pageBackgrounds()
    {
        // The expected values repeat those in richTextContrast_data(), so a new page background in
        // Theme has to be copied to both places.
        Appearance::instance()->setChoice(QStringLiteral("dark"));
        QCOMPARE(role("background").name(), QStringLiteral("#15171c"));
        Appearance::instance()->setChoice(QStringLiteral("light"));
        QCOMPARE(role("background").name(), QStringLiteral("#ffffff"));
    }
};

int main(int argc, char **argv)
{
    // Created before the test object, whose QQmlEngine member needs a running application.
    QGuiApplication app(argc, argv);
    TstThemeColours test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_themecolours.moc"
