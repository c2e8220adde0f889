/*
 * Turns server JSON into document and browser records through the tolerant JsonRead helpers, so a
 * missing or mistyped key leaves an empty text, an empty list or an unknown size.
 */
#include "Document.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

Document Document::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Document d;
    d.id = text(o, "id"_L1);
    d.name = text(o, "name"_L1);
    d.path = text(o, "path"_L1);
    // Mission deliverables name these two in snake case.
    d.contentType = o.contains("contentType"_L1) ? text(o, "contentType"_L1) : text(o, "content_type"_L1);
    auto n = optInteger<qint64>(o, "size"_L1);
    // Tried only when "size" is missing, not a number or out of range. A negative "size" still
    // counts as found, so it blocks this fallback and leaves d.size at -1.
    if (!n)
        n = optInteger<qint64>(o, "byte_size"_L1);
    if (n && *n >= 0)
        d.size = *n;
    return d;
}

BrowseEntry BrowseEntry::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    BrowseEntry e;
    e.id = text(o, "id"_L1);
    e.name = text(o, "name"_L1);
    e.kind = text(o, "kind"_L1);
    return e;
}

BrowseResult BrowseResult::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    BrowseResult r;
    r.breadcrumb = list<BrowseEntry>(o, "breadcrumb"_L1);
    r.entries = list<BrowseEntry>(o, "entries"_L1);
    r.files = list<Document>(o, "files"_L1);
    return r;
}
