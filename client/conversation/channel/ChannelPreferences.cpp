/*
 * Shows a person's change to a channel's notification preference or favourite at once and settles
 * it when the server answers. A press goes from ChannelPreferences to the one
 * ChannelPreferenceEdits of the chat store, which records it as pending, sends it, then accepts or
 * refuses it by ticket and writes an accepted value to the store. Readers look at the pending
 * change first, then at the store's record, then at a default. Signals from the shared object
 * reach the views bound to that store, which pick out their own channel by id.
 */
#include "ChannelPreferences.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "records/Envelopes.h"
#include "stores/ChatStore.h"
#include "stores/PendingChanges.h"

#include <QCoroTask>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {
// These names also form the second half of the pending key, as in "c1/isFavorite", and are the
// `what` that the answer signals carry.
const QString PreferenceKey = u"notificationPreference"_s;
const QString FavoriteKey = u"isFavorite"_s;

// An empty or unknown value counts as "all_messages", both when read from the store and when set
// by a caller.
QString normalised(const QString &preference)
{
    if (preference == "muted"_L1 || preference == "mentions_only"_L1)
        return preference;
    return u"all_messages"_s;
}
} // namespace

// The changes under way of every channel of one chat store, shared by all the
// views that show them. It lives as the store's child.
class ChannelPreferenceEdits : public QObject {
    Q_OBJECT
public:
    explicit ChannelPreferenceEdits(ChatStore *chat) : QObject(chat), m_chat(chat) {}

    // Finds the store's existing object or creates it as the store's child, so views of the same
    // store share their pending changes and the object is deleted with the store.
    static ChannelPreferenceEdits *of(ChatStore *chat)
    {
        if (!chat)
            return nullptr;
        if (auto *edits = chat->findChild<ChannelPreferenceEdits *>(QString(), Qt::FindDirectChildrenOnly))
            return edits;
        return new ChannelPreferenceEdits(chat);
    }

    std::optional<QVariant> pending(const QString &channelId, const QString &what) const
    {
        return m_changes.pending(channelId + u'/' + what);
    }

    void press(ApiCatalogue *api, const QString &channelId, const QString &what, const QVariant &wanted)
    {
        const QString key = channelId + u'/' + what;
        const quint64 ticket = m_changes.press(key, wanted);
        // Signalled before the request leaves, so the views show the wanted value without waiting
        // for the server.
        Q_EMIT shownChanged(channelId);
        if (!api) {
            // Without a catalogue the press takes the same path as a server refusal, so the
            // pending change does not linger and the views get an answer.
            answer(channelId, what, ticket, {}, u"Pas de connexion au serveur"_s);
            return;
        }
        sendTask(api, channelId, what, ticket, wanted.toString());
    }

Q_SIGNALS:
    void shownChanged(const QString &channelId);
    void answered(const QString &channelId, const QString &what, bool ok, const QString &error);

private:
    QCoro::Task<> sendTask(ApiCatalogue *api, QString channelId, QString what, quint64 ticket, QString preference)
    {
        MembershipChange change;
        QString error;
        try {
            if (what == PreferenceKey) {
                auto updating = api->channels.updateMembership(channelId, {{u"notification_preference"_s, preference}});
                change = co_await guarded(this, std::move(updating));
                // If the answer leaves the preference out, the requested one stands in, so that
                // answer() has a value to write to the store.
                if (!change.notificationPreference)
                    change.notificationPreference = preference;
            } else {
                // The request carries no wanted value; the state to store comes from the answer.
                auto toggling = api->channels.toggleFavorite(channelId);
                change = co_await guarded(this, std::move(toggling));
            }
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            // answer() tells failure from success by the error text alone, so an exception with an
            // empty message needs some text here.
            if (error.isEmpty())
                error = u"Erreur"_s;
        }
        answer(channelId, what, ticket, change, error);
    }

    void answer(const QString &channelId, const QString &what, quint64 ticket, const MembershipChange &change,
                const QString &error)
    {
        const QString key = channelId + u'/' + what;
        if (!error.isEmpty()) {
            qInfo("[channel] %s of %s refused: %s", qPrintable(what), qPrintable(channelId), qPrintable(error));
            m_changes.refuse(key, ticket);
        } else if (m_changes.accept(key, ticket) && m_chat) {
            // The newest answer is the server's state.
            Channel partial;
            if (what == PreferenceKey && change.notificationPreference) {
                partial.notificationPreference = *change.notificationPreference;
                partial.mark(Channel::NotificationPreference);
            } else if (what == FavoriteKey && change.isFavorite) {
                partial.isFavorite = *change.isFavorite;
                partial.mark(Channel::IsFavorite);
            }
            // An answer without a value for the changed field marks nothing, and the store is then
            // left alone.
            if (partial.present)
                m_chat->updateChannel(channelId, partial);
        }
        // Signalled after the pending change is settled and the store updated, so a view that
        // reads its values in response gets the result.
        Q_EMIT shownChanged(channelId);
        Q_EMIT answered(channelId, what, error.isEmpty(), error);
    }

    QPointer<ChatStore> m_chat;
    PendingChanges m_changes;
};

ChannelPreferences::ChannelPreferences(QObject *parent) : QObject(parent)
{
    // The store is taken here and kept until setServices() replaces it, while catalogue() looks up
    // the AppContext at each press.
    if (AppContext *context = AppContext::current())
        m_chat = context->chat;
    bind();
}

ChannelPreferences::~ChannelPreferences() = default;

void ChannelPreferences::setServices(ApiCatalogue *catalogue, ChatStore *chat)
{
    m_catalogue = catalogue;
    m_ownServices = true;
    m_chat = chat;
    bind();
    Q_EMIT shownChanged();
}

ApiCatalogue *ChannelPreferences::catalogue() const
{
    // The flag, not the pointer, decides: a null catalogue given to setServices() stays null and
    // does not fall back on the AppContext.
    if (m_ownServices)
        return m_catalogue;
    AppContext *context = AppContext::current();
    return context ? context->catalogue() : nullptr;
}

ChatStore *ChannelPreferences::chat() const { return m_chat; }

void ChannelPreferences::bind()
{
    // Drops the links to the former store first; binding again would otherwise leave them active
    // or make each signal arrive twice. With no store, m_edits is null: changes are ignored and
    // the defaults are shown.
    disconnect(m_storeLink);
    disconnect(m_shownLink);
    disconnect(m_answerLink);
    m_edits = ChannelPreferenceEdits::of(m_chat);
    if (!m_chat)
        return;
    m_storeLink = connect(m_chat, &ChatStore::channelsChanged, this, &ChannelPreferences::shownChanged);
    m_shownLink = connect(m_edits, &ChannelPreferenceEdits::shownChanged, this, [this](const QString &channelId) {
        if (channelId == m_channelId)
            Q_EMIT shownChanged();
    });
    m_answerLink = connect(m_edits, &ChannelPreferenceEdits::answered, this,
                           [this](const QString &channelId, const QString &what, bool ok, const QString &error) {
                               // The person sees one fixed sentence, as the detailed error goes
                               // only to the log. finished() is passed on for other channels too,
                               // which is why it names the channel.
                               Q_UNUSED(error)
                               if (channelId == m_channelId)
                                   setRefusal(ok ? QString() : u"Le serveur a refusé la modification."_s);
                               Q_EMIT finished(channelId, what, ok);
                           });
}

void ChannelPreferences::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    // Pending changes are keyed by channel in m_edits, so they stay with the former channel; only
    // the refusal text is cleared.
    m_channelId = id;
    setRefusal({});
    Q_EMIT channelIdChanged();
    Q_EMIT shownChanged();
}

QString ChannelPreferences::preference() const
{
    if (m_edits)
        if (const auto wanted = m_edits->pending(m_channelId, PreferenceKey))
            return wanted->toString();
    if (m_chat)
        if (const Channel *c = m_chat->channel(m_channelId))
            return normalised(c->notificationPreference);
    return u"all_messages"_s;
}

bool ChannelPreferences::favorite() const
{
    if (m_edits)
        if (const auto wanted = m_edits->pending(m_channelId, FavoriteKey))
            return wanted->toBool();
    if (m_chat)
        if (const Channel *c = m_chat->channel(m_channelId))
            return c->isFavorite;
    return false;
}

void ChannelPreferences::setRefusal(const QString &text)
{
    if (text == m_refusal)
        return;
    m_refusal = text;
    Q_EMIT refusalChanged();
}

void ChannelPreferences::setPreference(const QString &preference)
{
    if (m_channelId.isEmpty() || !m_edits)
        return;
    setRefusal({});
    m_edits->press(catalogue(), m_channelId, PreferenceKey, normalised(preference));
}

// "mentions_only" is not remembered: a first press gives "muted" and a second "all_messages".
void ChannelPreferences::toggleMute() { setPreference(muted() ? u"all_messages"_s : u"muted"_s); }

void ChannelPreferences::toggleFavorite()
{
    if (m_channelId.isEmpty() || !m_edits)
        return;
    setRefusal({});
    // favorite() counts the pending change, so a second quick press reverses the first: false asks
    // for true, then true asks for false.
    m_edits->press(catalogue(), m_channelId, FavoriteKey, !favorite());
}

#include "ChannelPreferences.moc"
