/*
 * Reads the answers about a mission (its event stream, the result of waking it, its deliverables)
 * from JSON into plain value records, field by field.
 */
#include "Mission.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

MissionEvent MissionEvent::fromJson(const QJsonValue &value)
{
    MissionEvent e;
    // The whole object is kept first, and the fields below are read from that copy.
    e.data = object(value);
    e.seq = optInteger<qint64>(e.data, "seq"_L1);
    e.type = text(e.data, "type"_L1);
    return e;
}

MissionStream MissionStream::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MissionStream s;
    s.events = list<MissionEvent>(o, "events"_L1);
    s.status = text(o, "status"_L1);
    s.wsUrl = text(o, "ws_url"_L1);
    s.signedStreamName = text(o, "signed_stream_name"_L1);
    return s;
}

WakeResult WakeResult::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    // Filled by position, so the order must follow the struct's: `woken`, then `status`.
    return WakeResult{boolean(o, "woken"_L1), text(o, "status"_L1)};
}

MissionDeliverables MissionDeliverables::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MissionDeliverables d;
    d.files = list<Document>(o, "files"_L1);
    d.siteUrl = text(o, "site_url"_L1);
    return d;
}
