#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include <QCoroTask>

// The pinned messages of a channel, loaded when shown and when the channel
// changes (not after pinning while open). A failed load shows none.
class PinsController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // One entry per pin: {id, messageId, senderName, dateText, content, deleted}
    Q_PROPERTY(QVariantList pins READ pins NOTIFY changed)
public:
    using QObject::QObject;
    void classBegin() override {}
    void componentComplete() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    bool loading() const { return m_loading; }
    QVariantList pins() const { return m_pins; }
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void channelIdChanged();
    void changed();

private:
    QCoro::Task<> load(quint64 generation, QString channelId);
    QString m_channelId;
    bool m_completed = false;
    bool m_loading = true;
    QVariantList m_pins;
    quint64 m_generation = 0;
};

// The files shared in a channel, loaded when shown and whenever the channel's
// attachments version changes; the filter keeps names that hold the text,
// ignoring case. A failed load keeps the list shown before.
class DocumentsController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // One entry per shown file: {name, url, previewUrl, contentType, size, attachableId,
    // subtitle, iconName, iconColor}; addresses resolved against the instance.
    Q_PROPERTY(QVariantList documents READ documents NOTIFY changed)
public:
    using QObject::QObject;
    void classBegin() override {}
    void componentComplete() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    int version() const { return m_version; }
    void setVersion(int version);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool loading() const { return m_loading; }
    QVariantList documents() const;
    Q_INVOKABLE void reload();

    // "Partagé par Ana · 1.5 KB"
    static QString subtitle(const QString &sharedBy, qint64 size);
    // Whether a name passes the filter.
    static bool matches(const QString &name, const QString &filter);

Q_SIGNALS:
    void channelIdChanged();
    void versionChanged();
    void filterChanged();
    void changed();

private:
    QCoro::Task<> load(quint64 generation, QString channelId);
    QString m_channelId;
    int m_version = 0;
    QString m_filter;
    bool m_completed = false;
    bool m_loading = true;
    QVariantList m_all;
    quint64 m_generation = 0;
};
