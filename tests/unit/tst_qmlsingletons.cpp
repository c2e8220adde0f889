#include "Appearance.h"
#include "QmlModules.h"
#include "SpellService.h"
#include "TextCatalogue.h"
#include "WindowEvents.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <type_traits>

// A QML singleton that is default-constructible is made by QML itself, even
// when the class offers create(): views would then listen to an object that
// C++ never signals.
static_assert(!std::is_default_constructible_v<Appearance>);
static_assert(!std::is_default_constructible_v<WindowEvents>);
static_assert(!std::is_default_constructible_v<SpellService>);
static_assert(!std::is_default_constructible_v<TextCatalogue>);
static_assert(!std::is_default_constructible_v<TextCatalogueShort>);

class TstQmlSingletons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QML reaches the services' own instances, and the catalogue's create()
    // registers the image provider its icon sources name.
    void qmlGetsTheCppInstances()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Conversation\n"
                          "QtObject { property QtObject appearance: Appearance; property QtObject events: WindowEvents;"
                          " property QtObject spell: SpellCheck; property string icon: Tr.iconSource(\"bot\", \"#000000\") }",
                          QUrl());
        std::unique_ptr<QObject> holder(component.create());
        QVERIFY2(holder, qPrintable(component.errorString()));
        QCOMPARE(holder->property("appearance").value<QObject *>(), Appearance::instance());
        QCOMPARE(holder->property("events").value<QObject *>(), WindowEvents::instance());
        QCOMPARE(holder->property("spell").value<QObject *>(), SpellService::instance());
        QVERIFY(!holder->property("icon").toString().isEmpty());
        QVERIFY(engine.imageProvider(QStringLiteral("elventicon")));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TstQmlSingletons test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qmlsingletons.moc"
