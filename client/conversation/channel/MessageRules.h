#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

// The rules message rows and their pop-ups draw by, for QML.
class MessageRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString rowSizeText(qint64 bytes) const;
    Q_INVOKABLE QString resolveServerUrl(const QString &baseUrl, const QString &address) const;
    // What an attachment chip and the file preview need: {name, url, previewUrl,
    // contentType, size, sizeText, attachableId, isImage, iconName, iconColor}.
    Q_INVOKABLE QVariantMap attachmentView(const QVariant &attachment, const QString &baseUrl) const;
    Q_INVOKABLE QString replyCountText(int count) const;
    Q_INVOKABLE QString presenceWords(const QString &status) const;
    Q_INVOKABLE QString initial(const QString &name) const;
    // [{emoji, name}] for the reaction picker's search.
    Q_INVOKABLE QVariantList emoji(const QString &query) const;
    // Whether `userId` is among the reaction's actors.
    Q_INVOKABLE bool reacted(const QVariant &reaction, const QString &userId) const;
    // The file preview's image: the file for images (its preview when missing),
    // otherwise the preview, if any.
    Q_INVOKABLE QString previewImage(const QVariantMap &view) const;
    // What saving an inline edit does: "cancel" for a blank text, "unchanged"
    // when nothing changed (editing ends, nothing is sent), else "save".
    Q_INVOKABLE QString editOutcome(const QString &before, const QString &after) const;
};
