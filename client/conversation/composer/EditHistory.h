#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// The rich editor's undo history: snapshots of the written-out text with the
// caret, at most `Limit` steps, in which changes less than `GroupMs` apart
// form one step. The editor reports each change it makes for the person and
// restores the snapshots undo and redo give back.
class EditHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int Limit = 100;
    static constexpr int GroupMs = 500;

    struct Snapshot
    {
        QString text;
        int caret = 0;
    };
    // The editor's content and caret now.
    using Source = std::function<Snapshot()>;

    explicit EditHistory(Source current, QObject *parent = nullptr);

    bool canUndo() const { return !m_undo.isEmpty() || m_open; }
    bool canRedo() const { return !m_redo.isEmpty(); }

    // Forgets every step; the content now is where the next one starts.
    void reset();
    // A change by the person: opens a step (from the content before it)
    // unless one is open, and restarts the pause that closes it.
    void recordChange();
    // The snapshot to restore, or none; the content shown now goes onto the
    // other side. The editor then calls restored().
    std::optional<Snapshot> undo();
    std::optional<Snapshot> redo();
    void restored(const Snapshot &snapshot);
    // Closes the open step now (a change that must undo on its own).
    void closeStep();

Q_SIGNALS:
    void changed();

private:
    std::optional<Snapshot> step(QList<Snapshot> &from, QList<Snapshot> &to);

    Source m_current;
    QList<Snapshot> m_undo;
    QList<Snapshot> m_redo;
    Snapshot m_base; // the content before the open step
    bool m_open = false;
    QTimer m_pause;
};
