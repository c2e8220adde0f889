#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class AppContext;
class ProjectActivityStore;

// The projects tab's load: the channel's projects call, which refreshes the
// active project in the store and gives the list of ended projects.
class ProjectHistory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // [{projectId, label, icon, colour, line}] in the server's order.
    Q_PROPERTY(QVariantList completed READ completed NOTIFY completedChanged)
    // Nothing to show: no active project for the channel and no history.
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    explicit ProjectHistory(QObject *parent = nullptr);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);
    bool loading() const { return m_loading; }
    QVariantList completed() const { return m_completed; }
    bool empty() const;

    Q_INVOKABLE void reload();

Q_SIGNALS:
    void channelIdChanged();
    void loadingChanged();
    void completedChanged();
    void emptyChanged();

private:
    QCoro::Task<> load(quint64 generation, QString channelId);
    void setLoading(bool loading);

    QPointer<AppContext> m_context;
    QPointer<ProjectActivityStore> m_store;
    QString m_channelId;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_empty = true;
    QVariantList m_completed;
};
