#pragma once

#include "HighlightEngine.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QThread;

// One highlight engine on a thread of its own, shared by every highlighter
// of the process, so colouring never runs on the thread that takes
// keystrokes. Started at the first request.
//
// The work one request may cost is bounded, so that one block cannot hold
// up every editor: lines longer than MaxLineChars are left uncoloured
// (colouring time grows with the square of a line's length), and a request
// still running after BudgetMs is stopped and answered uncoloured. Waiting
// requests are taken newest first: what was just typed, in any editor,
// overtakes what waits from before.
class HighlightService : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLineChars = 2000;
    static constexpr int BudgetMs = 3000;

    // The process's service (a child of the application object).
    static HighlightService *instance();
    ~HighlightService() override;

    // Returns the request's id; finished() reports it.
    quint64 request(const QString &code, const QString &language);

    // The code as the engine gets it: over-long lines become blanks of the
    // same length, so that offsets hold.
    static QString bounded(const QString &code);

Q_SIGNALS:
    // A request was queued, with the language it names ("" to detect).
    void requested(quint64 id, const QString &language);
    void finished(quint64 id, const HighlightResult &result);

private:
    explicit HighlightService(QObject *parent);
    void onStarted(quint64 id);
    void onFinished(quint64 id, const HighlightResult &result);

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    quint64 m_lastId = 0;
    quint64 m_running = 0;
    QTimer m_budget;
};
