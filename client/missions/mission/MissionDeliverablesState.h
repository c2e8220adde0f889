#pragma once

#include "MissionBackend.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the deliverables panel shows: the files of the mission and the site
// it published. Loaded when the panel is first drawn and on every status
// change; a failed load keeps what was shown.
class MissionDeliverablesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString missionId READ missionId WRITE setMissionId NOTIFY missionIdChanged)
    Q_PROPERTY(QString channelSiteUrl READ channelSiteUrl WRITE setChannelSiteUrl NOTIFY siteUrlChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QString siteUrl READ siteUrl NOTIFY siteUrlChanged)
    // name, icon, size (empty when unknown), url
    Q_PROPERTY(QVariantList files READ files NOTIFY filesChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY filesChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    explicit MissionDeliverablesState(QObject *parent = nullptr);
    explicit MissionDeliverablesState(std::shared_ptr<MissionBackend> backend, QObject *parent = nullptr);

    QString missionId() const { return m_missionId; }
    void setMissionId(const QString &id);
    QString channelSiteUrl() const { return m_channelSiteUrl; }
    void setChannelSiteUrl(const QString &url);
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    QString siteUrl() const { return m_serverSiteUrl.isEmpty() ? m_channelSiteUrl : m_serverSiteUrl; }
    QVariantList files() const { return m_files; }
    QString heading() const;
    bool shown() const { return !m_files.isEmpty() || !siteUrl().isEmpty(); }

    // The panel's first draw.
    Q_INVOKABLE void load();

Q_SIGNALS:
    void missionIdChanged();
    void statusChanged();
    void siteUrlChanged();
    void filesChanged();
    void shownChanged();

private:
    QCoro::Task<> fetch(quint64 generation, QString missionId);

    std::shared_ptr<MissionBackend> m_backend;
    QString m_missionId;
    QString m_channelSiteUrl;
    QString m_serverSiteUrl;
    QString m_status;
    QVariantList m_files;
    bool m_started = false;
    quint64 m_generation = 0;
};
