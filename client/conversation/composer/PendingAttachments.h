#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QUrl>
#include <functional>

// The attachments of the messages being written: local files uploaded on send
// ("upload") and documents already on the server ("existing"), in the order
// they were added. Each draft key (a channel, or a thread in it) has its own
// list; the model shows the one of the key on screen, and a send or a snippet
// that finishes for another key edits that key's list.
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
    QList<Item> items(const QString &key) const;
    QString key() const { return m_key; }
    // Shows the list of another key; the one shown so far is kept for its key.
    void showKey(const QString &key);

    // Local files; `nowMs` makes the ids. Without a key: the key shown.
    void addFiles(const QList<QUrl> &files, qint64 nowMs);
    void addDocument(const QString &id, const QString &name, const QString &contentType, qint64 size,
                     const QString &key = {});
    Q_INVOKABLE void remove(const QString &id);
    // Empties the list shown.
    void clear();
    void setUploading(const QString &key, const QString &id, bool uploading);
    void setFailed(const QString &key, const QString &id);
    void removeIds(const QString &key, const QStringList &ids);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void changed(int row);
    // The list of a key (the shown one, or a kept one, created when missing);
    // `row` reports a change of the shown list.
    void editItem(const QString &key, const QString &id, const std::function<void(Item &)> &edit);
    QList<Item> m_items;
    QString m_key;
    QHash<QString, QList<Item>> m_kept;
};
