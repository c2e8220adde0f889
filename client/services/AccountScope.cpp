/*
 * Derives a fixed-length key suffix by hashing instance and user, joined by a newline as
 * separator.
 */
#include "AccountScope.h"

#include <QCryptographicHash>

QString AccountScope::keySuffix() const
{
    if (!isValid())
        return {};
    const QByteArray named = instance.toUtf8() + '\n' + userId.toUtf8();
    return u'@' + QString::fromLatin1(QCryptographicHash::hash(named, QCryptographicHash::Sha256).toHex().left(16));
}
