/*
 * Supplies a details dialog with one channel's data and carries out its edits, id copying,
 * archiving and deletion. Of the channel only the id is kept here: the accessors read the rest
 * from the chat store each time, and the store's channelsChanged is passed on as channelChanged so
 * that views read again. An edit goes to the server first and reaches the store only after
 * success. Archive and delete hand their request to a free coroutine that can finish without this
 * object.
 */
#include "ChannelDetailsState.h"


#include "ApiCatalogue.h"
#include "AppContext.h"
#include "ChannelController.h"
#include "DetailsRules.h"
#include "TextCatalogue.h"
#include "stores/ChatStore.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

ChannelDetailsState::ChannelDetailsState(QObject *parent) : QObject(parent)
{
    if (AppContext *context = AppContext::current())
        m_chat = context->chat;
    m_copiedTimer.setSingleShot(true);
    m_copiedTimer.setInterval(CopiedMs);
    connect(&m_copiedTimer, &QTimer::timeout, this, [this] {
        m_copied = false;
        Q_EMIT copiedChanged();
    });
    // The link is kept so that setServices can cut exactly this one when the store is replaced.
    if (m_chat)
        m_storeLink = connect(m_chat, &ChatStore::channelsChanged, this, &ChannelDetailsState::followStored);
    // Preference, label and refusal share one notify signal, so both sources lead to it.
    connect(&m_preferences, &ChannelPreferences::shownChanged, this, &ChannelDetailsState::preferenceChanged);
    connect(&m_preferences, &ChannelPreferences::refusalChanged, this, &ChannelDetailsState::preferenceChanged);
}

ChannelDetailsState::~ChannelDetailsState() = default;

void ChannelDetailsState::setServices(ApiCatalogue *catalogue, ChatStore *chat)
{
    m_catalogue = catalogue;
    m_ownServices = true;
    // Cut before the store changes, or the former one would go on triggering updates. An empty
    // handle, when nothing was connected, does no harm.
    disconnect(m_storeLink);
    m_chat = chat;
    if (chat)
        m_storeLink = connect(chat, &ChatStore::channelsChanged, this, &ChannelDetailsState::followStored);
    m_preferences.setServices(catalogue, chat);
    // Makes views read again, now from the new store.
    followStored();
}

ApiCatalogue *ChannelDetailsState::catalogue() const
{
    // Once services are set by hand they count even when null, so there is no fallback to the
    // AppContext.
    if (m_ownServices)
        return m_catalogue;
    AppContext *context = AppContext::current();
    return context ? context->catalogue() : nullptr;
}

ChatStore *ChannelDetailsState::chat() const { return m_chat; }

void ChannelDetailsState::setController(ChannelController *controller)
{
    if (controller == m_controller)
        return;
    m_controller = controller;
    // The controller supplies the id only when none is set; an id given earlier stays.
    if (controller && m_channelId.isEmpty())
        setChannelId(controller->channelId());
    Q_EMIT channelChanged();
}

void ChannelDetailsState::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    // Told before any signal goes out, so that a view reading the preference in response gets the
    // one for the new channel.
    m_preferences.setChannelId(id);
    // An open edit belonged to the former channel and must not be saved to this one.
    m_editing.clear();
    Q_EMIT editingChanged();
    followStored();
}

Channel ChannelDetailsState::channel() const
{
    // Returns a copy, which stays valid whatever the store does next. Without a store, or for an
    // id it does not know, the result is a default Channel.
    if (m_chat)
        if (const Channel *c = m_chat->channel(m_channelId))
            return *c;
    return {};
}

void ChannelDetailsState::followStored() { Q_EMIT channelChanged(); }

QString ChannelDetailsState::prefixedName() const
{
    const Channel c = channel();
    return DetailsRules::prefixedName(c.name, c.channelType);
}

QString ChannelDetailsState::createdLine() const
{
    const Channel c = channel();
    return DetailsRules::createdLine(c.creatorName, c.createdAt);
}

QString ChannelDetailsState::shortId() const { return DetailsRules::shortId(m_channelId); }

// These answers are worked out from role and type at each read, so a role changed in the store
// shows after the next channelChanged.
bool ChannelDetailsState::canEdit() const { return DetailsRules::offers(memberRole(), channel().channelType).edit; }
bool ChannelDetailsState::canLeave() const { return DetailsRules::offers(memberRole(), channel().channelType).leave; }
bool ChannelDetailsState::showSettingsGroup() const
{
    return DetailsRules::offers(memberRole(), channel().channelType).settingsGroup;
}
bool ChannelDetailsState::canConvert() const { return DetailsRules::offers(memberRole(), channel().channelType).convert; }
bool ChannelDetailsState::canArchive() const { return DetailsRules::offers(memberRole(), channel().channelType).archive; }
bool ChannelDetailsState::canDelete() const { return DetailsRules::offers(memberRole(), channel().channelType).destroy; }

QString ChannelDetailsState::preferenceLabel() const { return DetailsRules::preferenceLabel(preference()); }
QVariantList ChannelDetailsState::preferenceChoices() const { return DetailsRules::preferenceChoices(); }

void ChannelDetailsState::choosePreference(const QString &value)
{
    // Any value other than the known ones is stored as "all_messages".
    m_preferences.setPreference(DetailsRules::normalisedPreference(value));
}

void ChannelDetailsState::startEdit(const QString &field)
{
    if (!canEdit() || field == m_editing)
        return;
    m_editing = field;
    Q_EMIT editingChanged();
}

void ChannelDetailsState::cancelEdit()
{
    if (m_editing.isEmpty())
        return;
    m_editing.clear();
    Q_EMIT editingChanged();
}

void ChannelDetailsState::saveEdit(const QString &field, const QString &text)
{
    cancelEdit();
    // The field becomes a key in the request, so only these three names are let through.
    if (!catalogue() || (field != "name"_L1 && field != "topic"_L1 && field != "description"_L1))
        return;
    updateTask(m_channelId, field, text);
}

QCoro::Task<> ChannelDetailsState::updateTask(QString channelId, QString field, QString text)
{
    // Copied to a local because the object may be gone after the wait; from there on only locals
    // and parameters are used.
    QPointer<ChatStore> chat = m_chat;
    try {
        auto updating = catalogue()->channels.update(channelId, {{field, text}});
        co_await std::move(updating);
    } catch (const std::exception &e) {
        qInfo("[details] %s not saved: %s", qPrintable(field), e.what());
        co_return;
    }
    if (!chat)
        co_return;
    // Only the edited field is filled in and marked. For a new topic, name and description keep
    // their defaults and stay unmarked, so they are not to be read as new values.
    Channel partial;
    if (field == "name"_L1) {
        partial.name = text;
        partial.mark(Channel::Name);
    } else if (field == "topic"_L1) {
        partial.topic = text;
        partial.mark(Channel::Topic);
    } else {
        // saveEdit lets only three names through, so what remains here is "description".
        partial.description = text;
        partial.mark(Channel::Description);
    }
    chat->updateChannel(channelId, partial);
}

void ChannelDetailsState::copyId()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_channelId);
    m_copied = true;
    Q_EMIT copiedChanged();
    // A second copy restarts the time: copying at 0 and at 1500 ms keeps the notice until 3500 ms.
    m_copiedTimer.start();
}

namespace {

// Outlives the details on purpose: the store forgets the channel even when
// they have gone meanwhile, and the page, while there, hears of it first.
QCoro::Task<> forgetWhenDone(QCoro::Task<> calling, QPointer<ChannelDetailsState> state, QPointer<ChatStore> chat,
                             QString channelId, bool destroy)
{
    try {
        co_await std::move(calling);
    } catch (const std::exception &e) {
        qInfo("[details] %s failed: %s", destroy ? "delete" : "archive", e.what());
        // A failed deletion is announced to the dialog; a failed archive is only logged. In both
        // cases the channel stays in the store.
        if (state && destroy)
            Q_EMIT state->deleteFailed();
        co_return;
    }
    // Once the store has dropped the channel, channel() gives only a default one, so the dialog is
    // told to close before that happens.
    if (state)
        Q_EMIT state->channelGone();
    if (chat)
        chat->removeChannel(channelId);
}

} // namespace

void ChannelDetailsState::archive()
{
    // The role is tested here as well because QML can call this whatever buttons it shows.
    if (canArchive() && catalogue())
        goneTask(m_channelId, false);
}

void ChannelDetailsState::deleteChannel()
{
    if (canDelete() && catalogue())
        goneTask(m_channelId, true);
}

QCoro::Task<> ChannelDetailsState::goneTask(QString channelId, bool destroy)
{
    auto calling = destroy ? catalogue()->channels.destroy(channelId) : catalogue()->channels.archive(channelId);
    // Not awaited: the coroutine starts at once and runs on by itself, keeping its own weak
    // pointers, so it does not depend on this object staying alive.
    forgetWhenDone(std::move(calling), this, m_chat, channelId, destroy);
    co_return;
}
