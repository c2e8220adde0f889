#pragma once

#include "HighlightEngine.h"

#include <QObject>
#include <QPointer>

class QThread;

// One highlight engine on a thread of its own, shared by every highlighter
// of the process, so colouring never runs on the thread that takes
// keystrokes. Started at the first request; requests are answered in order.
class HighlightService : public QObject
{
    Q_OBJECT

public:
    // The process's service (a child of the application object).
    static HighlightService *instance();
    ~HighlightService() override;

    // Returns the request's id; finished() reports it.
    quint64 request(const QString &code, const QString &language);

Q_SIGNALS:
    // A request was queued, with the language it names ("" to detect).
    void requested(quint64 id, const QString &language);
    void finished(quint64 id, const HighlightResult &result);

private:
    explicit HighlightService(QObject *parent);

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    quint64 m_lastId = 0;
};
