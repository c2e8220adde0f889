#include "HighlightService.h"

#include <QCoreApplication>
#include <QThread>

namespace {

class HighlightWorker : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void process(quint64 id, const QString &code, const QString &language)
    {
        Q_EMIT finished(id, m_engine.highlight(code, language));
    }

    void interrupt() { m_engine.interrupt(); }

Q_SIGNALS:
    void finished(quint64 id, const HighlightResult &result);

private:
    HighlightEngine m_engine;
};

QPointer<HighlightService> g_service;

} // namespace

HighlightService *HighlightService::instance()
{
    if (!g_service)
        g_service = new HighlightService(QCoreApplication::instance());
    return g_service;
}

HighlightService::HighlightService(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<HighlightResult>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("highlight"));
    auto *worker = new HighlightWorker;
    worker->moveToThread(m_thread);
    // The engine is made and destroyed on the worker's thread.
    connect(m_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &HighlightWorker::finished, this, &HighlightService::finished, Qt::QueuedConnection);
    m_worker = worker;
    m_thread->start(QThread::LowPriority);
}

HighlightService::~HighlightService()
{
    // Quitting never waits on a long colouring: the engine stops at once.
    static_cast<HighlightWorker *>(m_worker)->interrupt();
    m_thread->quit();
    m_thread->wait();
}

quint64 HighlightService::request(const QString &code, const QString &language)
{
    const quint64 id = ++m_lastId;
    QMetaObject::invokeMethod(m_worker, "process", Qt::QueuedConnection, Q_ARG(quint64, id), Q_ARG(QString, code),
                              Q_ARG(QString, language));
    Q_EMIT requested(id, language);
    return id;
}

#include "HighlightService.moc"
