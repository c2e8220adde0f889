/*
 * Maps each decision to its name and, for the three that answer a proposal, to its server call.
 * send() does nothing without a catalogue or for a decision that available() refuses, and its
 * caller gets no result: a failure ends in the log.
 */
#include "ProjectDecision.h"

#include "ApiCatalogue.h"

#include <QDebug>

QString ProjectDecision::name(Kind kind)
{
    switch (kind) {
    case Approve:
        return QStringLiteral("approve");
    case Modify:
        return QStringLiteral("modify");
    case Reject:
        return QStringLiteral("reject");
    case Pause:
        return QStringLiteral("pause");
    case Cancel:
        return QStringLiteral("cancel");
    }
    return {};
}

bool ProjectDecision::available(Kind kind)
{
    return kind == Approve || kind == Modify || kind == Reject;
}

QCoro::Task<> ProjectDecision::send(ApiCatalogue *catalogue, QString channelId, QString projectId, Kind kind)
{
    // The availability check also protects the last branch below, which rejects for whatever is
    // neither Approve nor Modify; without it Pause or Cancel would reject the project.
    if (!catalogue || !available(kind))
        co_return;
    try {
        if (kind == Approve) {
            auto deciding = catalogue->channels.approveProject(channelId, projectId);
            co_await std::move(deciding);
        } else if (kind == Modify) {
            auto deciding = catalogue->channels.modifyProject(channelId, projectId);
            co_await std::move(deciding);
        } else {
            auto deciding = catalogue->channels.rejectProject(channelId, projectId);
            co_await std::move(deciding);
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << "[ChannelProjects] Decision failed:" << QString::fromUtf8(e.what());
    }
}
