#include "PendingAttachments.h"

#include "ComposerRules.h"

#include <QFileInfo>
#include <QMimeDatabase>

PendingAttachments::PendingAttachments(QObject *parent) : QAbstractListModel(parent) {}

void PendingAttachments::addFiles(const QList<QUrl> &files, qint64 nowMs)
{
    QList<Item> added;
    QMimeDatabase mimes;
    for (const QUrl &url : files) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        Item item;
        item.id = ComposerRules::uploadId(nowMs);
        item.name = info.fileName();
        item.type = QStringLiteral("upload");
        item.file = url;
        item.size = info.exists() ? info.size() : -1;
        item.contentType = mimes.mimeTypeForFile(info).name();
        added.append(item);
    }
    if (added.isEmpty())
        return;
    beginInsertRows({}, count(), count() + int(added.size()) - 1);
    m_items.append(added);
    endInsertRows();
    Q_EMIT countChanged();
}

void PendingAttachments::addDocument(const QString &id, const QString &name, const QString &contentType, qint64 size)
{
    Item item;
    item.id = QStringLiteral("doc-") + id;
    item.name = name;
    item.type = QStringLiteral("existing");
    item.size = size;
    item.contentType = contentType;
    item.attachableId = id;
    beginInsertRows({}, count(), count());
    m_items.append(item);
    endInsertRows();
    Q_EMIT countChanged();
}

void PendingAttachments::remove(const QString &id)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id) {
            beginRemoveRows({}, i, i);
            m_items.removeAt(i);
            endRemoveRows();
            Q_EMIT countChanged();
            return;
        }
    }
}

void PendingAttachments::clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
    Q_EMIT countChanged();
}

void PendingAttachments::setUploading(const QString &id, bool uploading)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id) {
            m_items[i].uploading = uploading;
            changed(i);
        }
    }
}

void PendingAttachments::setFailed(const QString &id)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id) {
            m_items[i].uploading = false;
            m_items[i].failed = true;
            changed(i);
        }
    }
}

void PendingAttachments::changed(int row)
{
    Q_EMIT dataChanged(index(row), index(row));
}

int PendingAttachments::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PendingAttachments::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Item &item = m_items[index.row()];
    switch (role) {
    case IdRole:
        return item.id;
    case Qt::DisplayRole:
    case NameRole:
        return item.name;
    case TypeRole:
        return item.type;
    case SizeTextRole:
        return ComposerRules::sizeText(item.size);
    case IconRole:
        return ComposerRules::attachmentIcon(item.contentType);
    case ContentTypeRole:
        return item.contentType;
    case UploadingRole:
        return item.uploading;
    case FailedRole:
        return item.failed;
    }
    return {};
}

QHash<int, QByteArray> PendingAttachments::roleNames() const
{
    return {{IdRole, "attachmentId"}, {NameRole, "name"},         {TypeRole, "kind"},
            {SizeTextRole, "sizeText"}, {IconRole, "icon"},       {ContentTypeRole, "contentType"},
            {UploadingRole, "uploading"}, {FailedRole, "failed"}};
}
