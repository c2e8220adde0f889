// Runs every tst_*.qml in this folder with all Elvent QML modules available
// and a FakeHost as the host.
#include "FakeHost.h"
#include "QmlModules.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        HostBridge::setCurrent(&m_host);
    }
    void cleanupTestCase() { HostBridge::setCurrent(nullptr); }

private:
    FakeHost m_host;
};

QUICK_TEST_MAIN_WITH_SETUP(elvent_qml, Setup)

#include "main.moc"
