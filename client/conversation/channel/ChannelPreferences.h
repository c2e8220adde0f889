#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

class ApiCatalogue;
class ChatStore;
class ChannelPreferenceEdits;

// One channel's notification preference and favourite as the person sees
// them: the server's last known value (the chat store's record) plus the
// person's pending change of that channel. The header and the details dialog
// each hold one; changes under way are shared through the chat store, so
// both show the same thing and a page that moves to another channel never
// carries one channel's press or answer into the other.
class ChannelPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    // "all_messages" (also when absent), "mentions_only" or "muted".
    Q_PROPERTY(QString preference READ preference NOTIFY shownChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY shownChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY shownChanged)
    // The last refusal of this channel's changes, for the person; empty after
    // a success and on a channel change.
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
public:
    explicit ChannelPreferences(QObject *parent = nullptr);
    ~ChannelPreferences() override;

    // Tests: services without an AppContext.
    void setServices(ApiCatalogue *catalogue, ChatStore *chat);

    const QString &channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString preference() const;
    bool muted() const { return preference() == QLatin1String("muted"); }
    bool favorite() const;
    const QString &refusal() const { return m_refusal; }

    Q_INVOKABLE void setPreference(const QString &preference);
    // Muted goes to "all_messages", anything else to "muted".
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleFavorite();

Q_SIGNALS:
    void channelIdChanged();
    void shownChanged();
    void refusalChanged();
    // Each answer names its channel; `what` is "notificationPreference" or "isFavorite".
    void finished(const QString &channelId, const QString &what, bool ok);

private:
    ApiCatalogue *catalogue() const;
    ChatStore *chat() const;
    void bind();
    void setRefusal(const QString &text);

    QString m_channelId;
    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    bool m_ownServices = false;
    QPointer<ChannelPreferenceEdits> m_edits;
    QMetaObject::Connection m_storeLink;
    QMetaObject::Connection m_shownLink;
    QMetaObject::Connection m_answerLink;
    QString m_refusal;
};
