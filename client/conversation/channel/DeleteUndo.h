#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <functional>

// What the channel page shows of a deletion still in its undo window: the
// notice "Message supprimé · Annuler" while `shown`. The deletion itself is
// carried out by MessageOperations, which owns this object.
class DeleteUndo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the channel page's message operations")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString messageId READ messageId NOTIFY changed)
    Q_PROPERTY(QString channelId READ channelId NOTIFY changed)
    Q_PROPERTY(int windowMs READ windowMs NOTIFY changed)
public:
    using QObject::QObject;

    bool shown() const { return !m_messageId.isEmpty(); }
    const QString &messageId() const { return m_messageId; }
    const QString &channelId() const { return m_channelId; }
    int windowMs() const { return m_windowMs; }

    // Takes the deletion back, while the window is open.
    Q_INVOKABLE void undo() { Q_EMIT undoRequested(); }
    // Lets it go now (the notice closed by the person).
    Q_INVOKABLE void dismiss() { Q_EMIT dismissRequested(); }
    // Whether the person's preference asks before deleting (then no window).
    Q_INVOKABLE bool asksFirst() const { return m_asksFirst && m_asksFirst(); }
    void setAsksFirst(std::function<bool()> rule) { m_asksFirst = std::move(rule); }

    void show(const QString &channelId, const QString &messageId, int windowMs);
    void hide();

Q_SIGNALS:
    void changed();
    void undoRequested();
    void dismissRequested();

private:
    QString m_channelId;
    QString m_messageId;
    int m_windowMs = 0;
    std::function<bool()> m_asksFirst;
};
