#include "HighlightService.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace {

// Lives on the highlight thread, where processNext() runs; add(), cancel() and interrupt() are
// called from outside it.
class HighlightWorker : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        quint64 id = 0;
        QString code;
        QString language;
    };

    // Called on the service's thread.
    void add(Job job)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_waiting.append(std::move(job));
        }
        // One event per job and one job per event: none is left waiting, and the event loop can
        // notice quit() between two jobs.
        QMetaObject::invokeMethod(this, "processNext", Qt::QueuedConnection);
    }
    // Stops the given request if it is the one running.
    void cancel(quint64 id)
    {
        // A timeout may fire when its job is over and another runs; the differing id then leaves
        // the engine alone.
        if (m_current.load() == id)
            m_engine.cancelRunning();
    }
    void interrupt() { m_engine.interrupt(); }

    Q_INVOKABLE void processNext()
    {
        Job job;
        {
            QMutexLocker lock(&m_mutex);
            if (m_waiting.isEmpty())
                return;
            // Jobs 1, 2 and 3 queued during a long run are taken as 3, 2, 1.
            job = m_waiting.takeLast(); // newest first
        }
        m_engine.load(); // once: the budget counts the colouring, not the loading
        // Set before started() is emitted, because that signal arms the timer whose cancel()
        // compares this id.
        m_current = job.id;
        Q_EMIT started(job.id);
        HighlightResult result = m_engine.highlight(job.code, job.language);
        m_current = 0;
        Q_EMIT finished(job.id, result);
    }

Q_SIGNALS:
    void started(quint64 id);
    void finished(quint64 id, const HighlightResult &result);

private:
    HighlightEngine m_engine;
    QMutex m_mutex;
    QList<Job> m_waiting;
    std::atomic<quint64> m_current{0};
};

QPointer<HighlightService> g_service;

} // namespace

HighlightService *HighlightService::instance()
{
    // The QPointer turns null when the application object deletes its child, so no dangling
    // service is returned.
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
    // The engine is made on the worker's thread, and destroyed once it has
    // ended (see the destructor).
    connect(worker, &HighlightWorker::started, this, &HighlightService::onStarted, Qt::QueuedConnection);
    connect(worker, &HighlightWorker::finished, this, &HighlightService::onFinished, Qt::QueuedConnection);
    m_worker = worker;
    m_budget.setSingleShot(true);
    m_budget.setInterval(BudgetMs);
    connect(&m_budget, &QTimer::timeout, this, [this] {
        if (m_running)
            static_cast<HighlightWorker *>(m_worker)->cancel(m_running);
    });
    m_thread->start(QThread::LowPriority);
}

HighlightService::~HighlightService()
{
    // Quitting never waits on a long colouring: the engine stops at once.
    auto *worker = static_cast<HighlightWorker *>(m_worker);
    worker->interrupt();
    m_thread->quit();
    m_thread->wait();
    // Its thread has ended: nothing runs the engine any more. A deleteLater at
    // the thread's end is not run while the application object goes (this
    // service is its child), and the engine leaked at every exit.
    delete worker;
}

QString HighlightService::bounded(const QString &code)
{
    QString out = code;
    qsizetype lineStart = 0;
    const qsizetype n = out.size();
    // Runs to n inclusive, so a last line without a newline is measured too.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && out[i] != u'\n')
            continue;
        // A line of exactly 2000 characters is kept; one of 2001 is blanked.
        if (i - lineStart > MaxLineChars) {
            for (qsizetype k = lineStart; k < i; ++k)
                out[k] = u' ';
        }
        lineStart = i + 1;
    }
    return out;
}

quint64 HighlightService::request(const QString &code, const QString &language)
{
    // The first id is 1, which leaves 0 to mean that nothing runs.
    const quint64 id = ++m_lastId;
    // The answer returns through the event loop, so a caller on the service's thread has the id
    // before finished() reports it.
    static_cast<HighlightWorker *>(m_worker)->add({id, bounded(code), language});
    Q_EMIT requested(id, language);
    return id;
}

void HighlightService::onStarted(quint64 id)
{
    m_running = id;
    // Armed at the start of the work, so time spent waiting in the list does not count.
    m_budget.start();
}

void HighlightService::onFinished(quint64 id, const HighlightResult &result)
{
    if (m_running == id) {
        m_running = 0;
        m_budget.stop();
    }
    Q_EMIT finished(id, result);
}

#include "HighlightService.moc"
