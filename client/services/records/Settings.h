#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The user's settings as the server keeps them.
struct Settings {
    Q_GADGET
    Q_PROPERTY(bool emailDigestEnabled MEMBER emailDigestEnabled)
    Q_PROPERTY(double emailDigestInterval MEMBER emailDigestInterval)
    Q_PROPERTY(bool showMessagePreview MEMBER showMessagePreview)
    Q_PROPERTY(bool dndEnabled MEMBER dndEnabled)
    Q_PROPERTY(QString dndStart MEMBER dndStart)
    Q_PROPERTY(QString dndEnd MEMBER dndEnd)
    Q_PROPERTY(bool mentionsBypassDnd MEMBER mentionsBypassDnd)
public:
    bool emailDigestEnabled = false;
    double emailDigestInterval = 0;
    bool showMessagePreview = false;
    bool dndEnabled = false;
    QString dndStart = QStringLiteral("22:00"); // shown when absent
    QString dndEnd = QStringLiteral("08:00");
    bool mentionsBypassDnd = false;

    static Settings fromJson(const QJsonValue &value);
    bool operator==(const Settings &) const = default;
};

// camelCase to snake_case as the settings call wants it: every capital
// letter becomes "_" and the letter in lower case.
QString settingsKeyToSnakeCase(const QString &key);
QJsonObject settingsToSnakeCase(const QJsonObject &changes);

// Unread and mention counts per channel id.
struct UnreadCounts {
    QHash<QString, int> unreadCounts;
    QHash<QString, int> mentionCounts;
    bool hasMentionCounts = false;

    static UnreadCounts fromJson(const QJsonValue &value);
    bool operator==(const UnreadCounts &) const = default;
};
