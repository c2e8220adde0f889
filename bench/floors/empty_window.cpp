// The start-up floor: an empty Qt Quick window of the app's size, loaded by
// a QML engine as the app loads its own, printing the line the app prints at
// its first frame. bench_startup runs it beside the app.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1200; height: 800; visible: true; color: \"white\" }");
    const QList<QObject *> roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window)
        return 1;
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = QObject::connect(window, &QQuickWindow::frameSwapped, window, [first] {
        QObject::disconnect(*first);
        qInfo("[init] first frame");
    });
    return app.exec();
}
