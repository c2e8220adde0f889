/*
 * Keeps a list of pending attachments per draft key and presents one of them as a flat list model.
 * The shown list lives in m_items under m_key, and the others wait in m_kept; showKey moves lists
 * between the two, so the shown key has no entry in m_kept. Calls that take a key work on either
 * side, but only the shown list sends model signals, since only its rows are seen by a view.
 */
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
        // -1 marks a file that is not there, which keeps it apart from an empty file of 0 bytes.
        item.size = info.exists() ? info.size() : -1;
        item.contentType = mimes.mimeTypeForFile(info).name();
        added.append(item);
    }
    if (added.isEmpty())
        return;
    // The rows are announced before they are appended: with 2 items shown and 3 added, the new
    // rows are 2 to 4.
    beginInsertRows({}, count(), count() + int(added.size()) - 1);
    m_items.append(added);
    endInsertRows();
    Q_EMIT countChanged();
}

QList<PendingAttachments::Item> PendingAttachments::items(const QString &key) const
{
    return key == m_key ? m_items : m_kept.value(key);
}

void PendingAttachments::showKey(const QString &key)
{
    if (key == m_key)
        return;
    const int before = count();
    beginResetModel();
    // An empty list is not kept. take() then removes the new key's list from m_kept, or gives an
    // empty one when the key has none.
    if (!m_items.isEmpty())
        m_kept.insert(m_key, m_items);
    m_items = m_kept.take(key);
    m_key = key;
    endResetModel();
    // Swapping lists of equal length changes no count; the model reset alone tells the views.
    if (count() != before)
        Q_EMIT countChanged();
}

void PendingAttachments::addDocument(const QString &id, const QString &name, const QString &contentType, qint64 size,
                                     const QString &key)
{
    Item item;
    item.id = QStringLiteral("doc-") + id;
    item.name = name;
    item.type = QStringLiteral("existing");
    item.size = size;
    item.contentType = contentType;
    item.attachableId = id;
    // A list that is not shown grows without row signals and is created here when missing. An
    // empty key means the shown list.
    if (!key.isEmpty() && key != m_key) {
        m_kept[key].append(item);
        return;
    }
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

// Edits the matching items in place and reports each changed row of the shown list. A key that is
// neither shown nor kept is left alone, so a late upload result creates no list.
void PendingAttachments::editItem(const QString &key, const QString &id, const std::function<void(Item &)> &edit)
{
    if (key == m_key) {
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items[i].id == id) {
                edit(m_items[i]);
                changed(i);
            }
        }
        return;
    }
    auto kept = m_kept.find(key);
    if (kept == m_kept.end())
        return;
    for (Item &item : *kept) {
        if (item.id == id)
            edit(item);
    }
}

// Starting an upload clears an earlier failure; ending one leaves `failed` as it is, so a failure
// set before stays visible.
void PendingAttachments::setUploading(const QString &key, const QString &id, bool uploading)
{
    editItem(key, id, [uploading](Item &item) {
        item.uploading = uploading;
        if (uploading)
            item.failed = false;
    });
}

void PendingAttachments::setFailed(const QString &key, const QString &id)
{
    editItem(key, id, [](Item &item) {
        item.uploading = false;
        item.failed = true;
    });
}

void PendingAttachments::removeIds(const QString &key, const QStringList &ids)
{
    if (key != m_key) {
        auto kept = m_kept.find(key);
        if (kept == m_kept.end())
            return;
        kept->removeIf([&ids](const Item &item) { return ids.contains(item.id); });
        // As in showKey, an empty list is dropped instead of kept.
        if (kept->isEmpty())
            m_kept.erase(kept);
        return;
    }
    bool removed = false;
    // Runs from the last row to the first, because a removal shifts only the rows after it, and
    // those are already checked.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        if (ids.contains(m_items[i].id)) {
            beginRemoveRows({}, i, i);
            m_items.removeAt(i);
            endRemoveRows();
            removed = true;
        }
    }
    if (removed)
        Q_EMIT countChanged();
}

void PendingAttachments::changed(int row)
{
    Q_EMIT dataChanged(index(row), index(row));
}

int PendingAttachments::rowCount(const QModelIndex &parent) const
{
    // Items have no children, so a valid parent must give 0; otherwise each row would seem to
    // contain the whole list.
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
