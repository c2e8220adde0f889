/*
 * Loads the pinned messages and the shared files of a channel and turns them into maps for QML.
 * Both controllers work alike: a new channel id leads to reload(), which takes a new generation
 * number and starts the load() coroutine, and load() publishes its rows with changed() only while
 * that number is still current. Row texts such as dates and subtitles are worked out once, on
 * loading, while the document filter runs when the list is read.
 */
#include "ChannelLists.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "ChannelRules.h"
#include "TextCatalogue.h"
#include "stores/IsoTime.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// ---- pins --------------------------------------------------------------------

void PinsController::componentComplete()
{
    m_completed = true;
    reload();
}

void PinsController::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    Q_EMIT channelIdChanged();
    // Before componentComplete() the id is only stored; the first load then starts there, once the
    // initial properties are set.
    if (m_completed)
        reload();
}

void PinsController::reload()
{
    // Counted up before the early return too, so an answer still on its way for the former channel
    // is dropped: channel A asks as 1, the switch to B makes it 2, and A's answer finds 2 != 1 in
    // load().
    ++m_generation;
    m_loading = true;
    Q_EMIT changed();
    AppContext *context = AppContext::current();
    if (m_channelId.isEmpty() || !context || !context->catalogue()) {
        m_loading = false;
        m_pins.clear();
        Q_EMIT changed();
        return;
    }
    // The returned task is let go: a QCoro task starts at once and runs on without its handle. The
    // id goes by value, since m_channelId may change during the wait.
    load(m_generation, m_channelId);
}

QCoro::Task<> PinsController::load(quint64 generation, QString channelId)
{
    QVariantList pins;
    try {
        auto asking = AppContext::current()->catalogue()->channels.pins(channelId);
        const QList<Pin> answer = co_await guarded(this, std::move(asking));
        const QLocale locale = TextCatalogue::locale();
        for (const Pin &p : answer) {
            const qint64 ms = p.message.createdAt.ms();
            // An invalid time gives an empty date text; otherwise the day is taken in local time.
            const QString date = ms == IsoTime::Invalid
                ? QString()
                : locale.toString(QDateTime::fromMSecsSinceEpoch(ms).date(), QLocale::ShortFormat);
            pins.append(QVariantMap{{u"id"_s, p.id},
                                    {u"messageId"_s, p.message.id},
                                    {u"senderName"_s, p.message.senderName},
                                    {u"dateText"_s, date},
                                    {u"content"_s, p.message.content},
                                    {u"deleted"_s, p.message.isDeleted()}});
        }
    } catch (const std::exception &) {
        pins.clear(); // the empty state
    }
    // Checked after the catch, so a late failure cannot empty a newer list either; the newer
    // reload also keeps charge of m_loading.
    if (m_generation != generation)
        co_return;
    m_pins = pins;
    m_loading = false;
    Q_EMIT changed();
}

// ---- documents ---------------------------------------------------------------

void DocumentsController::componentComplete()
{
    m_completed = true;
    reload();
}

void DocumentsController::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    // A failed load keeps m_all, so without this the former channel's files would stay listed
    // under the new one.
    m_all.clear();
    Q_EMIT channelIdChanged();
    if (m_completed)
        reload();
}

void DocumentsController::setVersion(int version)
{
    if (version == m_version)
        return;
    m_version = version;
    Q_EMIT versionChanged();
    if (m_completed)
        reload();
}

void DocumentsController::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    // No request is needed: documents() filters m_all when read, and changed() makes QML read it
    // again.
    m_filter = filter;
    Q_EMIT filterChanged();
    Q_EMIT changed();
}

QString DocumentsController::subtitle(const QString &sharedBy, qint64 size)
{
    QString text = TextCatalogue::text(u"common.sharedBy"_s, {{u"name"_s, sharedBy}});
    if (size > 0)
        text += u" · "_s + ChannelRules::documentSizeText(size);
    return text;
}

bool DocumentsController::matches(const QString &name, const QString &filter)
{
    if (filter.trimmed().isEmpty())
        return true;
    return name.contains(filter, Qt::CaseInsensitive);
}

QVariantList DocumentsController::documents() const
{
    QVariantList out;
    // Tests the real name, not the label load() shows for an empty one, so a nameless file is
    // listed only while the filter is blank.
    for (const QVariant &v : m_all)
        if (matches(v.toMap().value(u"rawName"_s).toString(), m_filter))
            out.append(v);
    return out;
}

void DocumentsController::reload()
{
    ++m_generation;
    AppContext *context = AppContext::current();
    if (m_channelId.isEmpty() || !context || !context->catalogue()) {
        m_loading = false;
        Q_EMIT changed();
        return;
    }
    m_loading = true;
    Q_EMIT changed();
    load(m_generation, m_channelId);
}

QCoro::Task<> DocumentsController::load(quint64 generation, QString channelId)
{
    ApiCatalogue *api = AppContext::current()->catalogue();
    const QString base = api->baseUrl;
    // Without a value after a failure, which keeps the old list; holds an empty list when the
    // channel has no files, which clears it.
    std::optional<QVariantList> loaded;
    try {
        auto asking = api->channels.attachments(channelId);
        const QList<Attachment> answer = co_await guarded(this, std::move(asking));
        QVariantList list;
        for (const Attachment &a : answer) {
            const ChannelRules::FileIcon icon = ChannelRules::documentFileIcon(a.contentType);
            list.append(QVariantMap{
                {u"rawName"_s, a.name},
                {u"name"_s, a.name.isEmpty() ? TextCatalogue::text(u"common.documents"_s) : a.name},
                {u"url"_s, ChannelRules::resolveServerUrl(base, a.url)},
                {u"previewUrl"_s, ChannelRules::resolveServerUrl(base, a.previewUrl)},
                {u"contentType"_s, a.contentType},
                {u"size"_s, a.size},
                {u"attachableId"_s, a.attachableId},
                {u"subtitle"_s, subtitle(a.sharedBy, a.size)},
                {u"iconName"_s, icon.name},
                {u"iconColor"_s, icon.color},
            });
        }
        loaded = list;
    } catch (const std::exception &) {
    }
    if (m_generation != generation)
        co_return;
    if (loaded)
        m_all = *loaded;
    m_loading = false;
    Q_EMIT changed();
}
