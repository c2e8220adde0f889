/*
 * Plain value records for files and for one view of the document browser, each filled by its
 * static fromJson and compared field by field. The file and folder records expose their fields as
 * Qt gadget properties, while the result that groups them is a plain struct.
 */
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

// A file on the instance; its page is /documents/files/<id>.
struct Document {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString contentType MEMBER contentType)
    Q_PROPERTY(qint64 size MEMBER size)
    Q_PROPERTY(bool hasSize READ hasSize)
public:
    QString id;
    QString name;
    QString path; // folder path for display
    QString contentType;
    qint64 size = -1; // -1: unknown

    static Document fromJson(const QJsonValue &value);
    // A size of 0 is known, so an empty file differs from one whose size never arrived.
    bool hasSize() const { return size >= 0; }
    bool operator==(const Document &) const = default;
};

// A folder or workspace in the document browser.
struct BrowseEntry {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(bool isWorkspace READ isWorkspace)
public:
    QString id;
    QString name;
    QString kind;

    static BrowseEntry fromJson(const QJsonValue &value);
    // The match is exact and case-sensitive; an empty kind is not a workspace.
    bool isWorkspace() const { return kind == QLatin1String("workspace"); }
    bool operator==(const BrowseEntry &) const = default;
};

struct BrowseResult {
    QList<BrowseEntry> breadcrumb; // root first
    QList<BrowseEntry> entries;
    QList<Document> files;

    static BrowseResult fromJson(const QJsonValue &value);
    bool operator==(const BrowseResult &) const = default;
};
