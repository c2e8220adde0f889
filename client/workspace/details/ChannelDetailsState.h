#pragma once

#include "records/Channel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>

class ApiCatalogue;
#include "ChannelController.h"
#include "ChannelPreferences.h"
class ChatStore;

// The channel details dialog's state: what the viewer's role offers, the
// notification preference shown (the channel's ChannelPreferences: the same
// pending change the header shows), one field edited at a time, the copied id
// notice, and the owner's archive and delete. The channel is read from the
// chat store; the page's controller, when given, names the channel.
class ChannelDetailsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChannelController *controller READ controller WRITE setController NOTIFY channelChanged)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelChanged)
    Q_PROPERTY(QString name READ name NOTIFY channelChanged)
    Q_PROPERTY(QString prefixedName READ prefixedName NOTIFY channelChanged)
    Q_PROPERTY(QString topic READ topic NOTIFY channelChanged)
    Q_PROPERTY(QString description READ description NOTIFY channelChanged)
    Q_PROPERTY(QString createdLine READ createdLine NOTIFY channelChanged)
    Q_PROPERTY(QString shortId READ shortId NOTIFY channelChanged)
    Q_PROPERTY(int membershipsCount READ membershipsCount NOTIFY channelChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY channelChanged)
    Q_PROPERTY(bool canLeave READ canLeave NOTIFY channelChanged)
    Q_PROPERTY(bool showSettingsGroup READ showSettingsGroup NOTIFY channelChanged)
    Q_PROPERTY(bool canConvert READ canConvert NOTIFY channelChanged)
    Q_PROPERTY(bool canArchive READ canArchive NOTIFY channelChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY channelChanged)
    Q_PROPERTY(QString memberRole READ memberRole NOTIFY channelChanged)
    Q_PROPERTY(QString preference READ preference NOTIFY preferenceChanged)
    Q_PROPERTY(QString preferenceLabel READ preferenceLabel NOTIFY preferenceChanged)
    // Why the last preference change was refused; empty otherwise.
    Q_PROPERTY(QString preferenceRefusal READ preferenceRefusal NOTIFY preferenceChanged)
    Q_PROPERTY(QVariantList preferenceChoices READ preferenceChoices CONSTANT)
    // "name", "topic", "description" or empty.
    Q_PROPERTY(QString editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
public:
    static constexpr int CopiedMs = 2000;

    explicit ChannelDetailsState(QObject *parent = nullptr);
    ~ChannelDetailsState() override;

    // Tests: the services without a page.
    void setServices(ApiCatalogue *catalogue, ChatStore *chat);

    ChannelController *controller() const { return m_controller; }
    void setController(ChannelController *controller);
    Channel channel() const;
    const QString &channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString name() const { return channel().name; }
    QString prefixedName() const;
    QString topic() const { return channel().topic; }
    QString description() const { return channel().description; }
    QString createdLine() const;
    QString shortId() const;
    int membershipsCount() const { return channel().membershipsCount; }
    QString memberRole() const { return channel().memberRole; }
    bool canEdit() const;
    bool canLeave() const;
    bool showSettingsGroup() const;
    bool canConvert() const;
    bool canArchive() const;
    bool canDelete() const;
    QString preference() const { return m_preferences.preference(); }
    const QString &preferenceRefusal() const { return m_preferences.refusal(); }
    QString preferenceLabel() const;
    QVariantList preferenceChoices() const;
    const QString &editing() const { return m_editing; }
    bool copied() const { return m_copied; }

    Q_INVOKABLE void choosePreference(const QString &value);
    // Only one field at a time; starting another drops the first.
    Q_INVOKABLE void startEdit(const QString &field);
    Q_INVOKABLE void cancelEdit();
    // Sends that one field as typed; the edit closes in every case.
    Q_INVOKABLE void saveEdit(const QString &field, const QString &text);
    // Copies the whole id and shows "Copié !" for 2000 ms.
    Q_INVOKABLE void copyId();
    Q_INVOKABLE void archive();
    // Not "destroy": QML gives every object its own destroy(), which would win.
    Q_INVOKABLE void deleteChannel();

Q_SIGNALS:
    void channelChanged();
    void preferenceChanged();
    void editingChanged();
    void copiedChanged();
    // Archived or deleted: the dialog closes and the page leaves the channel.
    void channelGone();
    void deleteFailed();

private:
    ApiCatalogue *catalogue() const;
    ChatStore *chat() const;
    void followStored();
    QCoro::Task<> updateTask(QString channelId, QString field, QString text);
    QCoro::Task<> goneTask(QString channelId, bool destroy);

    QPointer<ChannelController> m_controller;
    QString m_channelId;
    QMetaObject::Connection m_storeLink;
    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    bool m_ownServices = false;
    ChannelPreferences m_preferences;
    QString m_editing;
    bool m_copied = false;
    QTimer m_copiedTimer;
};
