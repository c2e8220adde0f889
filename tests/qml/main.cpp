// Runs every tst_*.qml in this folder with all Elvent QML modules available
// and a FakeHost as the host.
#include "AccessibleTree.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlModules.h"
#include "ScriptedMissionBackend.h"

#include <QQmlEngine>
#include <QQmlError>
#include <QTest>
#include <QTemporaryDir>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // A warning of the views (a binding loop, a TypeError, a value that
        // cannot be assigned, an image that cannot load) fails the test
        // function that met it. Logged lines of the app are not these.
        QObject::connect(engine, &QQmlEngine::warnings, this, [](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                QTest::qFail(qPrintable(QStringLiteral("QML warning: ") + warning.toString()),
                             qPrintable(warning.url().toString()), warning.line());
        });
        qmlRegisterType<MissionScript>("Elvent.TestSupport", 1, 0, "MissionScript");
        qmlRegisterType<AccessibleTree>("Elvent.TestSupport", 1, 0, "AccessibleTree");
        HostBridge::setCurrent(&m_host);
        // Views that keep state in local storage find a fresh file per run.
        if (!m_storage)
            m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
    }
    void cleanupTestCase()
    {
        HostBridge::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
    }

private:
    FakeHost m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
};

QUICK_TEST_MAIN_WITH_SETUP(elvent_qml, Setup)

#include "main.moc"
