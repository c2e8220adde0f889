// The text floor: the empty window of bench/floors/empty_window.cpp showing
// one line of text, which the sign-in screen's start is compared with.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1200; height: 800; visible: true; color: \"white\"\n"
                    "  Text { anchors.centerIn: parent; text: \"Connexion à votre instance\"; font.pixelSize: 16 } }");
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
