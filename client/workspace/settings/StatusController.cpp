/*
 * Shows the user's presence and custom status out of the `PresenceStore` and keeps a separate
 * draft, `m_emoji` and `m_text`, for the editor. A change goes through `actions()` when there is a
 * connection, and `sent()` then records whether it left; otherwise it is written straight into the
 * store. `openEditor()` fills the draft, and `save()` and `clear()` close the editor unless the
 * change was refused.
 */
#include "StatusController.h"

#include "AppContext.h"
#include "ProfileRules.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/PresenceActions.h"
#include "stores/PresenceStore.h"

using namespace Qt::Literals::StringLiterals;

StatusController::StatusController(QObject *parent) : QObject(parent)
{
    if (AppContext *context = AppContext::current())
        setPresence(context->presence);
}

StatusController::~StatusController() = default;

void StatusController::setPresence(PresenceStore *presence)
{
    // The former store's links go first, or it would go on signalling through this object;
    // dropping a link never made does no harm.
    disconnect(m_statusLink);
    disconnect(m_customLink);
    m_presence = presence;
    if (presence) {
        m_statusLink = connect(presence, &PresenceStore::myStatusChanged, this, &StatusController::presenceChanged);
        m_customLink = connect(presence, &PresenceStore::myCustomStatusChanged, this, &StatusController::presenceChanged);
    }
    // Told for a null store too, so that the views read the now empty status again.
    Q_EMIT presenceChanged();
}

bool StatusController::away() const
{
    return m_presence && m_presence->myStatus() == "away"_L1;
}

QString StatusController::customEmoji() const
{
    return m_presence && m_presence->myCustomStatus() ? m_presence->myCustomStatus()->emoji : QString();
}

QString StatusController::customText() const
{
    return m_presence && m_presence->myCustomStatus() ? m_presence->myCustomStatus()->text : QString();
}

bool StatusController::hasCustomStatus() const
{
    return !customEmoji().isEmpty() || !customText().isEmpty();
}

QStringList StatusController::emojis() const { return ProfileRules::statusEmojis(); }
int StatusController::textLimit() const { return ProfileRules::StatusTextMax; }

void StatusController::setEditorText(const QString &text)
{
    // The limit counts UTF-16 units: of a pasted text of 120 only the first 100 are kept.
    const QString limited = text.left(ProfileRules::StatusTextMax);
    if (limited == m_text)
        return;
    m_text = limited;
    Q_EMIT editorChanged();
}

bool StatusController::canSave() const
{
    return ProfileRules::canSaveStatus(m_emoji, m_text);
}

void StatusController::openEditor()
{
    m_emoji = customEmoji();
    m_text = customText().left(ProfileRules::StatusTextMax);
    m_editorOpen = true;
    Q_EMIT editorChanged();
}

void StatusController::closeEditor()
{
    // The draft is left as it is; the next `openEditor()` overwrites it.
    m_editorOpen = false;
    Q_EMIT editorChanged();
}

void StatusController::pickEmoji(const QString &emoji)
{
    m_emoji = m_emoji == emoji ? QString() : emoji;
    Q_EMIT editorChanged();
}

PresenceActions *StatusController::actions()
{
    // Made on first need and then kept. While there is no connection nothing is kept, so the next
    // call looks again.
    if (!m_actions) {
        AppContext *context = AppContext::current();
        if (context && context->connection() && context->connection()->connection())
            m_actions = std::make_unique<PresenceActions>(context->connection()->connection(), m_presence.data());
    }
    return m_actions.get();
}

bool StatusController::save()
{
    if (!canSave())
        return false;
    // An empty part is left out of the status.
    const QString emoji = m_emoji.isEmpty() ? QString() : m_emoji;
    const QString text = m_text.isEmpty() ? QString() : m_text;
    // A refused change returns early, leaving the editor open with its draft for another try.
    if (PresenceActions *a = actions()) {
        if (!sent(a->updateCustomStatus(emoji, text)))
            return false;
    } else if (m_presence) {
        m_presence->setMyCustomStatus(emoji, text);
    }
    m_editorOpen = false;
    Q_EMIT editorChanged();
    return true;
}

bool StatusController::clear()
{
    if (PresenceActions *a = actions()) {
        if (!sent(a->clearCustomStatus()))
            return false;
    } else if (m_presence) {
        m_presence->clearMyCustomStatus();
    }
    // The draft is emptied only once the change was not refused.
    m_emoji.clear();
    m_text.clear();
    m_editorOpen = false;
    Q_EMIT editorChanged();
    return true;
}

bool StatusController::setAway()
{
    if (PresenceActions *a = actions())
        return sent(a->setAway());
    // Without a stream the change is made in the store alone and counts as done.
    if (m_presence)
        m_presence->setMyStatus(u"away"_s);
    return true;
}

bool StatusController::setAvailable()
{
    if (PresenceActions *a = actions())
        return sent(a->setAvailable());
    // Any status but "away" makes `away()` false; this is the one written for being back.
    if (m_presence)
        m_presence->setMyStatus(u"online"_s);
    return true;
}

bool StatusController::sent(bool ok)
{
    // A change that leaves also clears an earlier refusal. Two failures in a row signal once, as
    // the text is the same.
    const QString refusal = ok ? QString() : u"Pas de connexion au serveur : votre statut n'a pas changé."_s;
    if (refusal != m_refusal) {
        m_refusal = refusal;
        Q_EMIT refusalChanged();
    }
    return ok;
}
