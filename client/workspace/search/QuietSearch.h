#pragma once

#include <QObject>
#include <QTimer>

// One debounced server search. Every change cancels the pending search and
// makes earlier answers stale; `fired` comes once the text stayed unchanged
// for the quiet time. Callers keep the generation they were fired with and
// apply an answer only while `isCurrent(generation)`.
class QuietSearch : public QObject {
    Q_OBJECT
public:
    explicit QuietSearch(int quietMs, QObject *parent = nullptr);

    // Schedule a search for `text` after the quiet time.
    void schedule(const QString &text);
    // Nothing pending, nothing in flight counts any more.
    void cancel();
    bool isPending() const { return m_timer.isActive(); }
    quint64 generation() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

Q_SIGNALS:
    void fired(const QString &text, quint64 generation);

private:
    QTimer m_timer;
    QString m_text;
    quint64 m_generation = 0;
};
