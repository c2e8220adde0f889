#pragma once

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// Fields of a record whose key order matters on the wire (identifiers and
// action data are compared as texts). An Undefined value leaves the key out;
// Null writes JSON null.
using CableParams = QList<QPair<QString, QJsonValue>>;

namespace CableJson {
// Compact JSON text of one value (no white space).
QString compact(const QJsonValue &value);
// Compact JSON text of a record: `firstKey` = `firstValue`, then `rest` in order.
QString orderedObject(const QString &firstKey, const QJsonValue &firstValue, const CableParams &rest);
// Identifier of a subscription: `channel` first, then the parameters.
inline QString identifier(const QString &channel, const CableParams &params)
{
    return orderedObject(QStringLiteral("channel"), channel, params);
}
} // namespace CableJson
