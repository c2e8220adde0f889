#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QUrl>

// The attachments of the message being written: local files uploaded on send
// ("upload") and documents already on the server ("existing"), in the order
// they were added.
class PendingAttachments : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ComposerController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Item
    {
        QString id;
        QString name;
        QString type; // "upload" or "existing"
        QUrl file;
        qint64 size = -1;
        QString contentType;
        QString attachableId;
        bool uploading = false;
        bool failed = false;
    };
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        SizeTextRole,
        IconRole,
        ContentTypeRole,
        UploadingRole,
        FailedRole,
    };

    explicit PendingAttachments(QObject *parent = nullptr);

    int count() const { return int(m_items.size()); }
    const QList<Item> &items() const { return m_items; }

    // Local files; `nowMs` makes the ids.
    void addFiles(const QList<QUrl> &files, qint64 nowMs);
    void addDocument(const QString &id, const QString &name, const QString &contentType, qint64 size);
    Q_INVOKABLE void remove(const QString &id);
    void clear();
    void setUploading(const QString &id, bool uploading);
    void setFailed(const QString &id);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void changed(int row);
    QList<Item> m_items;
};
