#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

class ChannelStream;
class PresenceStore;

// The open channel's typing line ("Ana écrit..."), and the person's own
// keystrokes announced on the channel's stream.
class TypingLine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the channel page's controller")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // The others typing (the person left out).
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    static constexpr int CleanupMs = 2000;

    explicit TypingLine(QObject *parent = nullptr);

    QString text() const { return m_text; }
    int count() const { return m_count; }

    void setPresence(PresenceStore *presence);
    // The channel shown and who is looking; the line is read again.
    void setChannel(const QString &channelId, const QString &currentUserId);
    // Where keystrokes are announced (the page's stream of the open channel).
    void setStream(ChannelStream *stream) { m_stream = stream; }

    // One keystroke in the composer.
    Q_INVOKABLE void input();

Q_SIGNALS:
    void changed();

private:
    void update();

    QPointer<PresenceStore> m_presence;
    ChannelStream *m_stream = nullptr;
    QString m_channelId;
    QString m_userId;
    QString m_text;
    int m_count = 0;
    QTimer m_cleanup;
};
