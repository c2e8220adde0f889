/*
 * Decides where a link leads and takes it there. route() only sorts the link, without side
 * effects; follow() acts on the result, handing outside addresses to the host and returning a path
 * only for pages of the window. An empty return therefore means either opened outside or refused.
 */
#include "LinkRouter.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "HostAccess.h"
#include "MessageFormat.h"

#include <QDebug>

LinkRouter::Route LinkRouter::route(const QString &link, const QString &baseUrl)
{
    switch (MessageFormat::linkKind(link)) {
    case MessageFormat::ChannelLink: {
        const QString id = MessageFormat::channelIdOf(link);
        if (id.isEmpty())
            return {};
        return {InWindow, QStringLiteral("/channels/") + id};
    }
    case MessageFormat::DocumentLink: {
        QString base = baseUrl;
        // Every trailing slash goes, so "host//" and "/file" join as "host/file". If nothing is
        // left, the link leads nowhere.
        while (base.endsWith(u'/'))
            base.chop(1);
        if (base.isEmpty())
            return {};
        return {Outside, base + link.trimmed()};
    }
    case MessageFormat::ExternalLink:
        return {Outside, link.trimmed()};
    case MessageFormat::NoLink:
        break;
    }
    return {};
}

QString LinkRouter::follow(const QString &link) const
{
    const AppContext *context = AppContext::current();
    // Without a context or catalogue the base is empty: document links are then refused, while the
    // other kinds still work.
    return follow(link, context && context->catalogue() ? context->catalogue()->baseUrl : QString());
}

QString LinkRouter::follow(const QString &link, const QString &baseUrl)
{
    const Route r = route(link, baseUrl);
    switch (r.to) {
    case InWindow:
        return r.address;
    case Outside:
        // The host checks the scheme again before it opens anything.
        HostAccess().openExternal(r.address);
        break;
    case Nowhere:
        qInfo().noquote() << "[ChannelPage] Link refused:" << link.left(200);
        break;
    }
    return {};
}
