#pragma once

#include "stores/PendingChanges.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class ApiCatalogue;
class LocalStorage;

// The user's settings as one opening of the settings dialog or the status
// menu shows them: read once, each change merged at once and sent alone as a
// partial update, put back when the server refuses it and no later change of
// the same key was sent. Also the local
// desktop-notification switch, which never reaches the server.
class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // The read ended, well or not.
    Q_PROPERTY(bool readEnded READ readEnded NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    // The last refused change, as its error says it; empty after a success.
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(bool emailDigestEnabled READ emailDigestEnabled NOTIFY valuesChanged)
    Q_PROPERTY(int emailDigestInterval READ emailDigestInterval NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList intervalChoices READ intervalChoices NOTIFY valuesChanged)
    Q_PROPERTY(int intervalIndex READ intervalIndex NOTIFY valuesChanged)
    Q_PROPERTY(bool showMessagePreview READ showMessagePreview NOTIFY valuesChanged)
    Q_PROPERTY(bool dndEnabled READ dndEnabled NOTIFY valuesChanged)
    Q_PROPERTY(QString dndStart READ dndStart NOTIFY valuesChanged)
    Q_PROPERTY(QString dndEnd READ dndEnd NOTIFY valuesChanged)
    Q_PROPERTY(bool mentionsBypassDnd READ mentionsBypassDnd NOTIFY valuesChanged)
    Q_PROPERTY(QString scheduleText READ scheduleText NOTIFY valuesChanged)
    Q_PROPERTY(bool desktopNotifications READ desktopNotifications NOTIFY desktopNotificationsChanged)
    // This computer's choice: ask before deleting one's message instead of
    // deleting it at once with a few seconds to take it back.
    Q_PROPERTY(bool confirmDelete READ confirmDelete NOTIFY confirmDeleteChanged)
public:
    static inline const QString DesktopSwitchKey = QStringLiteral("elvent_desktop_notifications_enabled");

    explicit SettingsModel(QObject *parent = nullptr);
    ~SettingsModel() override;

    // Tests give their own; by default the current AppContext's catalogue and
    // the shared local storage.
    void setCatalogue(ApiCatalogue *catalogue) { m_catalogue = catalogue; m_ownCatalogue = true; }
    void setStorage(LocalStorage *storage);

    bool loaded() const { return m_loaded; }
    bool loading() const { return m_loading; }
    bool readEnded() const { return m_readEnded; }
    bool saving() const { return m_pending > 0; }
    const QString &failure() const { return m_failure; }
    bool emailDigestEnabled() const;
    int emailDigestInterval() const;
    QVariantList intervalChoices() const;
    int intervalIndex() const;
    bool showMessagePreview() const;
    bool dndEnabled() const;
    QString dndStart() const;
    QString dndEnd() const;
    bool mentionsBypassDnd() const;
    QString scheduleText() const;
    bool desktopNotifications() const { return m_desktop; }
    const QJsonObject &values() const { return m_values; }

    // Reads the settings unless held or being read.
    Q_INVOKABLE void load();
    // One change by its camelCase key; ignored until the settings are read.
    Q_INVOKABLE void change(const QString &key, const QVariant &value);
    // A time field's text once the person is done with it (Enter or focus
    // loss): sent when it is a time of day and differs from what is shown.
    // False when it is no time of day (the field shows the held value again).
    Q_INVOKABLE bool changeTime(const QString &key, const QString &text);
    // The status menu's quick switch: also after a failed read.
    Q_INVOKABLE void toggleDnd();
    Q_INVOKABLE void setDesktopNotifications(bool on);
    bool confirmDelete() const { return m_confirmDelete; }
    Q_INVOKABLE void setConfirmDelete(bool on);

Q_SIGNALS:
    void stateChanged();
    void valuesChanged();
    void desktopNotificationsChanged();
    void confirmDeleteChanged();

private:
    ApiCatalogue *catalogue() const;
    void send(const QJsonObject &changes);
    QCoro::Task<> loadTask(quint64 generation);
    QCoro::Task<> sendTask(QJsonObject changes, QHash<QString, quint64> tickets, quint64 serial);
    void recompute();

    QPointer<LocalStorage> m_storage;
    ApiCatalogue *m_catalogue = nullptr;
    bool m_ownCatalogue = false;
    // What the server holds as far as its answers say, and what is shown:
    // that plus the changes still under way.
    QJsonObject m_server;
    QJsonObject m_values;
    PendingChanges m_changes;
    QSet<QString> m_changedKeys;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_readEnded = false;
    int m_pending = 0;
    quint64 m_generation = 0;
    quint64 m_changeSerial = 0;
    QString m_failure;
    bool m_desktop = true;
    bool m_confirmDelete = false;
};
