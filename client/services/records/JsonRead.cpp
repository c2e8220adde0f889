/*
 * Pools texts in a thread-local set, so lookups need no lock; clearing it leaves strings already
 * handed out valid.
 */
#include "JsonRead.h"

#include <QSet>

namespace JsonRead {

QString shared(const QString &text)
{
    if (text.isEmpty())
        return text;
    thread_local QSet<QString> pool;
    const auto it = pool.constFind(text);
    if (it != pool.constEnd())
        return *it;
    if (pool.size() >= 4096)
        pool.clear();
    pool.insert(text);
    return text;
}

} // namespace JsonRead
