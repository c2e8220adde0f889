#include "MessageFormat.h"

#include "HtmlFilter.h"
#include "MentionToken.h"
#include "MessageRenderer.h"
#include "PlainTextForms.h"

MessageFormat::MessageFormat(QObject *parent) : QObject(parent) {}

QString MessageFormat::render(const QString &text, bool deleted) const
{
    return MessageRenderer::renderCached(text, deleted);
}

QString MessageFormat::channelPreview(const QString &text) const
{
    return PlainTextForms::channelPreview(text);
}

QString MessageFormat::notificationBody(const QString &text) const
{
    return PlainTextForms::notificationBody(text);
}

bool MessageFormat::mentionsUser(const QString &text, const QString &userId) const
{
    return PlainTextForms::mentionsUser(text, userId);
}

QString MessageFormat::narrativeForm(const QString &text) const
{
    return PlainTextForms::narrativeForm(text);
}

MessageFormat::LinkKind MessageFormat::linkKind(const QString &link)
{
    if (!HtmlFilter::isAllowedLink(link))
        return NoLink;
    const QString l = link.trimmed();
    if (l.startsWith(QLatin1String("/channels/")))
        return ChannelLink;
    if (l.startsWith(QLatin1String("/documents/files/")))
        return DocumentLink;
    return ExternalLink;
}

QString MessageFormat::channelIdOf(const QString &link)
{
    const QString l = link.trimmed();
    if (!l.startsWith(QLatin1String("/channels/")))
        return {};
    qsizetype end = 10;
    while (end < l.size() && MentionTokens::isIdChar(l[end]))
        ++end;
    return l.mid(10, end - 10);
}
