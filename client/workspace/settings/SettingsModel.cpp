/*
 * Reads the user's settings from the server once and keeps two copies: `m_server`, what its
 * answers say, and `m_values`, the same with the changes still under way laid over it by
 * `recompute()`. `change()`, `changeTime()` and `toggleDnd()` all end in `send()`, which takes a
 * ticket for each key, shows the new value at once and starts `sendTask()`. When the answer comes,
 * `sendTask()` settles those tickets and recomputes. The desktop-notification and
 * delete-confirmation switches stay apart from this and go through the local storage.
 */
#include "SettingsModel.h"

#include "Guarded.h"
#include "stores/DeletePreference.h"

#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "LocalStorage.h"
#include "ProfileRules.h"
#include "TextCatalogue.h"
#include "records/Settings.h"

#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString DefaultStart = u"22:00"_s;
const QString DefaultEnd = u"08:00"_s;
} // namespace

SettingsModel::SettingsModel(QObject *parent) : QObject(parent)
{
    setStorage(LocalStorage::shared());
}

SettingsModel::~SettingsModel() = default;

void SettingsModel::setStorage(LocalStorage *storage)
{
    m_storage = storage;
    // No storage or no stored text reads as on, since only "false" turns the switch off.
    const bool on = ProfileRules::desktopSwitchOn(storage ? storage->get(DesktopSwitchKey) : std::nullopt);
    if (on != m_desktop) {
        m_desktop = on;
        Q_EMIT desktopNotificationsChanged();
    }
    const bool asks = DeletePreference::asksFirst(storage);
    if (asks != m_confirmDelete) {
        m_confirmDelete = asks;
        Q_EMIT confirmDeleteChanged();
    }
}

ApiCatalogue *SettingsModel::catalogue() const
{
    // Once `setCatalogue()` was called its pointer counts even when null; the context is then not
    // asked.
    if (m_ownCatalogue)
        return m_catalogue;
    AppContext *context = AppContext::current();
    return context ? context->catalogue() : nullptr;
}

bool SettingsModel::emailDigestEnabled() const { return m_values.value("emailDigestEnabled"_L1).toBool(); }
bool SettingsModel::showMessagePreview() const { return m_values.value("showMessagePreview"_L1).toBool(); }
bool SettingsModel::dndEnabled() const { return m_values.value("dndEnabled"_L1).toBool(); }
bool SettingsModel::mentionsBypassDnd() const { return m_values.value("mentionsBypassDnd"_L1).toBool(); }

int SettingsModel::emailDigestInterval() const
{
    const QJsonValue v = m_values.value("emailDigestInterval"_L1);
    // 0 stands for a missing value or one that is no number.
    return v.isDouble() ? int(v.toDouble()) : 0;
}

QVariantList SettingsModel::intervalChoices() const
{
    return ProfileRules::digestIntervalChoices(emailDigestInterval());
}

int SettingsModel::intervalIndex() const
{
    const QVariantList choices = intervalChoices();
    const int held = emailDigestInterval();
    for (int i = 0; i < choices.size(); ++i) {
        if (choices.at(i).toMap().value(u"value"_s).toInt() == held)
            return i;
    }
    return -1; // nothing held: no choice shown as picked
}

QString SettingsModel::dndStart() const
{
    return ProfileRules::timeOrDefault(m_values.value("dndStart"_L1).toString(), DefaultStart);
}

QString SettingsModel::dndEnd() const
{
    return ProfileRules::timeOrDefault(m_values.value("dndEnd"_L1).toString(), DefaultEnd);
}

QString SettingsModel::scheduleText() const
{
    return TextCatalogue::text(u"common.settingsPage.dndScheduleInfo"_s,
                               {{u"start"_s, dndStart()}, {u"end"_s, dndEnd()}});
}

void SettingsModel::load()
{
    // A failed read leaves `m_loaded` false, so a later call reads again; after a good one the
    // settings are not read a second time.
    if (m_loaded || m_loading || !catalogue())
        return;
    m_loading = true;
    // Back to false for a new try, which also keeps `toggleDnd()` quiet until that try has ended.
    m_readEnded = false;
    Q_EMIT stateChanged();
    loadTask(++m_generation);
}

QCoro::Task<> SettingsModel::loadTask(quint64 generation)
{
    QJsonObject answer;
    bool ok = false;
    try {
        // The task runs at once up to its first wait, so this is still the catalogue that `load()`
        // found.
        auto reading = catalogue()->client->get(u"/elvent/api/v1/settings"_s);
        const QJsonValue value = co_await guarded(this, std::move(reading));
        if (value.isObject()) {
            answer = value.toObject();
            ok = true;
        } else {
            qWarning("[settings] the settings answer is not an object");
        }
    } catch (const std::exception &e) {
        qWarning("[settings] read failed: %s", e.what());
    }
    // Only the newest read may settle the state; the answer of an older one is dropped whole.
    if (generation != m_generation)
        co_return;
    m_loading = false;
    m_readEnded = true;
    if (ok) {
        m_loaded = true;
        m_server = answer;
        // A quick switch pressed after an earlier failed read may still be under way; recomputing
        // keeps it on top of the fresh answer.
        recompute();
        // `recompute()` is silent when nothing shown differs, for instance on an empty object, so
        // the end of a good read is told here in any case.
        Q_EMIT valuesChanged();
    }
    Q_EMIT stateChanged();
}

void SettingsModel::change(const QString &key, const QVariant &value)
{
    if (!m_loaded)
        return;
    send(QJsonObject{{key, QJsonValue::fromVariant(value)}});
}

bool SettingsModel::changeTime(const QString &key, const QString &text)
{
    if (!ProfileRules::isTimeOfDay(text))
        return false;
    // The comparison is with the time shown, default included: entering "22:00" while no start is
    // held sends nothing and still returns true.
    const QString shown = key == "dndEnd"_L1 ? dndEnd() : dndStart();
    if (text != shown)
        change(key, text);
    return true;
}

void SettingsModel::toggleDnd()
{
    if (!m_readEnded)
        return;
    // With nothing read `dndEnabled()` is false, so the first press after a failed read sends
    // true.
    send(QJsonObject{{u"dndEnabled"_s, !dndEnabled()}});
}

void SettingsModel::send(const QJsonObject &changes)
{
    ApiCatalogue *api = catalogue();
    if (!api)
        return;
    QHash<QString, quint64> tickets;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The ticket tells this press from later ones of the same key, so that its answer settles
        // the right one.
        tickets.insert(it.key(), m_changes.press(it.key(), it.value().toVariant()));
        m_changedKeys.insert(it.key());
    }
    recompute();
    // A count and not a flag: with two changes under way, `saving` stays true until both have
    // ended.
    ++m_pending;
    Q_EMIT stateChanged();
    sendTask(changes, tickets, ++m_changeSerial);
}

void SettingsModel::recompute()
{
    // Starting from the server's copy is what undoes a refused change: its key is no longer laid
    // over and the old value shows again.
    QJsonObject shown = m_server;
    for (const QString &key : std::as_const(m_changedKeys))
        if (const auto wanted = m_changes.pending(key))
            shown.insert(key, QJsonValue::fromVariant(*wanted));
    if (shown == m_values)
        return;
    m_values = shown;
    Q_EMIT valuesChanged();
}

// The arguments are taken by value because the task outlives `send()`; references to the caller's
// objects would dangle after the first wait.
QCoro::Task<> SettingsModel::sendTask(QJsonObject changes, QHash<QString, quint64> tickets, quint64 serial)
{
    QString failure;
    try {
        auto sending = catalogue()->me.updateSettings(changes);
        co_await guarded(this, std::move(sending));
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        qWarning("[settings] change refused: %s", e.what());
    }
    --m_pending;
    // A refused change shows again what was there before it, unless a later
    // change of the same key is under way; an accepted one is the server's
    // value unless a later change of that key was answered already.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const quint64 ticket = tickets.value(it.key());
        if (!failure.isEmpty())
            m_changes.refuse(it.key(), ticket);
        else if (m_changes.accept(it.key(), ticket))
            m_server.insert(it.key(), it.value());
    }
    // An accepted value has just moved into `m_server`, so what is shown stays equal and no signal
    // goes out unless something else changed.
    recompute();
    // A refusal is shown whatever its turn, but only the newest change may clear it: if change 3
    // is refused and change 2 is accepted afterwards, the failure of 3 stays.
    if (serial == m_changeSerial || !failure.isEmpty())
        m_failure = failure;
    Q_EMIT stateChanged();
}

void SettingsModel::setDesktopNotifications(bool on)
{
    // The switch still changes for this model when storing fails; only the stored choice stays
    // behind.
    if (m_storage && !m_storage->set(DesktopSwitchKey, on ? u"true"_s : u"false"_s))
        qWarning("[storage] the desktop-notification switch was not stored");
    if (on != m_desktop) {
        m_desktop = on;
        Q_EMIT desktopNotificationsChanged();
    }
}

void SettingsModel::setConfirmDelete(bool on)
{
    if (!DeletePreference::setAsksFirst(m_storage, on))
        qWarning("[storage] the delete confirmation choice was not stored");
    if (on != m_confirmDelete) {
        m_confirmDelete = on;
        Q_EMIT confirmDeleteChanged();
    }
}
