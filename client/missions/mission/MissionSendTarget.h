#pragma once

#include "MissionBackend.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// Where the composer of a mission channel sends: a plain channel message
// with a fresh client id. No copy is put in the list; the message arrives
// through the channel's live events. A send the server refuses or does not
// answer gives its text back (`sendFailed`) for the composer to keep.
class MissionSendTarget : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
public:
    explicit MissionSendTarget(QObject *parent = nullptr);
    explicit MissionSendTarget(std::shared_ptr<MissionBackend> backend, QObject *parent = nullptr);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    bool sending() const { return m_sending > 0; }

    // Blank text is never posted, even with files attached. `channelId`:
    // where the send started (empty: this target's channel).
    Q_INVOKABLE bool send(const QString &text, const QStringList &attachmentIds = {}, const QString &channelId = {});

Q_SIGNALS:
    void channelIdChanged();
    void sendingChanged();
    void sendFailed(const QString &text, const QString &channelId);

private:
    std::shared_ptr<MissionBackend> m_backend;
    QString m_channelId;
    int m_sending = 0;
};
