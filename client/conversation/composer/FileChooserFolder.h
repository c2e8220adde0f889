#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

// Where the composer's file chooser opens: the folder of the files chosen last,
// while it still exists, else the person's home. The folder is kept in local
// storage, so the next run opens there too.
class FileChooserFolder : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    static QString storageKey() { return QStringLiteral("elvent_file_chooser_folder"); }

    Q_INVOKABLE QUrl startFolder() const;
    // Keeps the folder of the first local file among `files`.
    Q_INVOKABLE void remember(const QList<QUrl> &files);
};
