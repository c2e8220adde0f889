/*
 * Gives QML views one object for message text by handing each call to MessageRenderer,
 * PlainTextForms or HtmlFilter. Around those calls it adds what a view needs: the colours of the
 * look to draw in, counts that fit an int, the system clipboard and an enum of its own for links.
 * It keeps no state between calls.
 */
#include "MessageFormat.h"

#include "HtmlFilter.h"
#include "MentionToken.h"
#include "MessageRenderer.h"
#include "RichTextColours.h"
#include "PlainTextForms.h"

#include <QClipboard>
#include <QGuiApplication>

#include <limits>

MessageFormat::MessageFormat(QObject *parent) : QObject(parent) {}

QString MessageFormat::render(const QString &text, bool deleted, bool formatted, int shown, bool dark) const
{
    // The renderer reads RichTextColours::current() while it builds the HTML, so the look must be
    // set before the call and stay set until it returns.
    const RichTextColours::Scope look(dark);
    return MessageRenderer::renderCached(text, deleted, formatted, shown);
}

QString MessageFormat::showFormattedLink() const
{
    return MessageRenderer::showFormattedLink();
}

QString MessageFormat::showMoreLink() const
{
    return MessageRenderer::showMoreLink();
}

int MessageFormat::nextShown(int shown) const
{
    // The renderer counts in qsizetype and QML in int: a count past the int range stops at the
    // maximum instead of wrapping round.
    return int(qMin<qsizetype>(MessageRenderer::nextShown(shown), std::numeric_limits<int>::max()));
}

void MessageFormat::copy(const QString &text, const QString &selected, bool wholeRow) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(MessageRenderer::copiedText(text, selected, wholeRow));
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

QString MessageFormat::spokenForm(const QString &text, bool deleted, int shown) const
{
    return MessageRenderer::spokenCached(text, deleted, shown);
}

MessageFormat::LinkKind MessageFormat::linkKind(const QString &link)
{
    // Drawing and following a link apply one rule.
    switch (HtmlFilter::linkKind(link)) {
    case HtmlFilter::ChannelLink:
        return ChannelLink;
    case HtmlFilter::DocumentLink:
        return DocumentLink;
    case HtmlFilter::ExternalLink:
        return ExternalLink;
    case HtmlFilter::NoLink:
        break;
    }
    return NoLink;
}

QString MessageFormat::channelIdOf(const QString &link)
{
    if (linkKind(link) != ChannelLink)
        return {};
    const QString l = link.trimmed();
    // 10 is the length of "/channels/". The id runs from there to the first character an id may
    // not hold.
    qsizetype end = 10;
    while (end < l.size() && MentionTokens::isIdChar(l[end]))
        ++end;
    return l.mid(10, end - 10);
}
