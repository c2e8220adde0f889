/*
 * Keeps a short most-recent-first list as JSON under one storage key. Recording reads the stored
 * list back through parse, moves the text to the front, cuts the tail and writes the whole list
 * again.
 */
#include "RecentSearches.h"

#include "LocalStorage.h"

#include <QJsonArray>
#include <QJsonDocument>

QStringList RecentSearches::parse(const QString &stored)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        // read() passes an empty string when the key is absent, so that case stays silent.
        if (!stored.isEmpty())
            qWarning().noquote() << "[storage] recent searches unreadable, starting empty";
        return {};
    }
    QStringList out;
    for (const QJsonValue &v : doc.array()) {
        if (v.isString() && !out.contains(v.toString()))
            out.append(v.toString());
        // A longer stored array is cut to its first five distinct strings.
        if (out.size() >= Limit)
            break;
    }
    return out;
}

QStringList RecentSearches::withRecorded(QStringList list, const QString &text)
{
    // Removed before prepending, so [a, b, c] with b recorded becomes [b, a, c].
    list.removeAll(text);
    list.prepend(text);
    while (list.size() > Limit)
        list.removeLast();
    return list;
}

QStringList RecentSearches::read() const
{
    if (!m_storage)
        return {};
    return parse(m_storage->get(StorageKey).value_or(QString()));
}

QStringList RecentSearches::record(const QString &text)
{
    const QStringList list = withRecorded(read(), text);
    if (m_storage)
        m_storage->set(StorageKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list))
                                                         .toJson(QJsonDocument::Compact)));
    return list;
}

void RecentSearches::clear()
{
    if (m_storage)
        m_storage->remove(StorageKey);
}
