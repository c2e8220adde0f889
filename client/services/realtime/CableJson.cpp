/*
 * Turns JSON values into compact text with object keys in a chosen order. A QJsonObject sorts its
 * keys, so orderedObject writes the outer record by hand and leaves each key and value to compact,
 * which also does the escaping.
 */
#include "CableJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString CableJson::compact(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return QStringLiteral("null");
    default: {
        // Scalars: serialise inside a one-element array and strip the brackets.
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // For example true becomes [true], six bytes, and the middle four are kept.
        return QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    }
}

QString CableJson::orderedObject(const QString &firstKey, const QJsonValue &firstValue, const CableParams &rest)
{
    QString out;
    out.reserve(64);
    out += u'{';
    out += compact(firstKey);
    out += u':';
    // Unlike the entries of rest, an Undefined first value is not left out: compact writes it as
    // null.
    out += compact(firstValue);
    for (const auto &[key, value] : rest) {
        if (value.isUndefined())
            continue;
        out += u',';
        out += compact(key);
        out += u':';
        out += compact(value);
    }
    out += u'}';
    return out;
}
