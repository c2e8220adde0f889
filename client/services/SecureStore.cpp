#include "SecureStore.h"

#include "Guarded.h"

#include "HostBridge.h"
#include "LocalStorage.h"

#include <QCoroSignal>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#ifndef ELVENT_VAULT_PASSPHRASE
#error "ELVENT_VAULT_PASSPHRASE must come from the build settings"
#endif

// One vault open, shared by every caller that needs the vault meanwhile.
struct SecureStore::PendingOpen : QObject {
    Q_OBJECT
public:
    bool done = false;
    bool ok = false;
    QTimer limit;
Q_SIGNALS:
    void settled();
};

SecureStore::SecureStore(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    if (m_options.host)
        m_options.host->vaultWhenKeyringUnlocked([self = QPointer<SecureStore>(this)] {
            if (!self || !self->m_unavailable || self->m_pending)
                return;
            qInfo("[storage] the keyring is unlocked: the vault is opened again");
            self->m_unavailable = false;
            Q_EMIT self->vaultReopenable();
        });
}

SecureStore::~SecureStore() = default;

QString SecureStore::defaultPassphrase() { return QStringLiteral(ELVENT_VAULT_PASSPHRASE); }

bool SecureStore::isSecret(const QString &key) { return key == u"elvent_tokens"; }

std::optional<QString> SecureStore::mirrorGet(const QString &key) const
{
    if (!m_options.mirror)
        return std::nullopt;
    return m_options.mirror->get(mirrorKey(key));
}

void SecureStore::mirrorSet(const QString &key, const QString &value)
{
    if (m_options.mirror)
        m_options.mirror->set(mirrorKey(key), value);
}

void SecureStore::mirrorRemove(const QString &key)
{
    if (m_options.mirror)
        m_options.mirror->remove(mirrorKey(key));
}

// Both runOpen() and the limit timer end here, and the first call decides. After a timeout
// m_unavailable stays set, so an open that succeeds later leaves the store on the mirror.
void SecureStore::settle(PendingOpen *pending, bool ok)
{
    if (pending->done)
        return; // an open that completes after its limit is not used
    pending->done = true;
    pending->ok = ok;
    pending->limit.stop();
    if (ok) {
        m_clientReady = true;
    } else {
        qWarning().noquote() << "[storage] vault open timed out or failed, using the local mirror only";
        m_unavailable = true;
    }
    // Callers still waiting hold their own shared pointer, so the object outlives this reset and
    // they can read ok after the signal.
    if (m_pending.get() == pending)
        m_pending.reset();
    Q_EMIT pending->settled();
}

// Static, with the store held weakly, because the store can be destroyed during a wait; self is
// tested after each one before a member is touched. The shared pointer keeps pending alive for the
// settle() call.
QCoro::Task<void> SecureStore::runOpen(QPointer<SecureStore> self, std::shared_ptr<PendingOpen> pending)
{
    try {
        HostBridge *host = self->m_options.host;
        if (!host)
            throw HostError(QStringLiteral("no host"));
        const QString dir = co_await host->appDataDir();
        if (!self)
            co_return;
        const QString path = dir + u'/' + vaultFileName();
        self->m_vaultPath = path;
        // Awaited by name: GCC 12 destroys temporaries of a co_await
        // expression twice when the awaited coroutine throws.
        auto opening = host->vaultOpen(path, self->m_options.passphrase);
        co_await std::move(opening);
        if (!self)
            co_return;
        bool loaded = true;
        try {
            auto loading = host->vaultLoadClient(path, clientName());
            co_await std::move(loading);
        } catch (const HostError &) {
            // A client that cannot be loaded is taken as not made yet and is created below;
            // co_await is not allowed inside the handler, hence the flag.
            loaded = false;
        }
        if (!self)
            co_return;
        if (!loaded) {
            auto creating = host->vaultCreateClient(path, clientName());
            co_await std::move(creating);
        }
        if (!self)
            co_return;
        self->settle(pending.get(), true);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Once the limit has passed, settle() has already logged and marked the failure, so it is
        // not reported twice.
        if (!pending->done) {
            qWarning().noquote() << "[storage] vault unavailable:" << e.what();
            self->m_unavailable = true;
        }
        self->settle(pending.get(), false);
    }
}

bool SecureStore::awaitingKeyring() const
{
    return m_pending && m_options.host && !m_vaultPath.isEmpty() && m_options.host->vaultAwaitingKeyring(m_vaultPath);
}

QCoro::Task<bool> SecureStore::openVault()
{
    if (m_unavailable)
        co_return false;
    if (m_clientReady)
        co_return true;
    std::shared_ptr<PendingOpen> pending = m_pending;
    if (!pending) {
        pending = std::make_shared<PendingOpen>();
        m_pending = pending;
        pending->limit.setSingleShot(true);
        connect(&pending->limit, &QTimer::timeout, this, [this, p = pending.get()] {
            // A person typing the keyring's password is not a keyring that
            // does not answer: the open goes on as long as its prompt is open.
            if (awaitingKeyring()) {
                p->limit.start(m_options.openLimitMs);
                return;
            }
            settle(p, false);
        });
        pending->limit.start(m_options.openLimitMs);
        runOpen(QPointer<SecureStore>(this), pending);
    }
    if (!pending->done)
        co_await qCoro(pending.get(), &PendingOpen::settled);
    co_return pending->ok;
}

namespace {

// A store that went while a read waited reads nothing (its caller goes on).
HostError storeClosed()
{
    return HostError(QStringLiteral("secure store closed"));
}

} // namespace

QCoro::Task<std::optional<QString>> SecureStore::readValue(QString key)
{
    if (auto mirrored = mirrorGet(key))
        co_return mirrored;
    try {
        // Without a vault file there is nothing to read: opening one would
        // derive its key (hundreds of millions of instructions) before the
        // sign-in screen of a first start. The first write creates it.
        if (!m_clientReady && m_options.host) {
            auto asking = m_options.host->appDataDir();
            const QString dir = co_await guarded(this, std::move(asking), storeClosed);
            if (!m_clientReady && !m_options.host->vaultExists(dir + u'/' + vaultFileName()))
                co_return std::nullopt;
        }
        auto opening = openVault();
        if (!co_await guarded(this, std::move(opening), storeClosed))
            co_return std::nullopt;
        auto reading = m_options.host->vaultGetRecord(m_vaultPath, clientName(), key);
        const std::optional<QByteArray> bytes = co_await guarded(this, std::move(reading), storeClosed);
        if (!bytes || bytes->isEmpty())
            co_return std::nullopt;
        // Malformed sequences become replacement characters.
        const QString text = QString::fromUtf8(*bytes);
        if (!isSecret(key))
            mirrorSet(key, text);
        else
            setHoldsSecret(true);
        co_return text;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> SecureStore::writeValue(QString key, QString value)
{
    // Secrets never rest in the mirror; an old copy there goes away now.
    if (isSecret(key))
        mirrorRemove(key);
    else
        mirrorSet(key, value);
    try {
        if (!co_await openVault())
            co_return;
        auto putting = m_options.host->vaultPutRecord(m_vaultPath, clientName(), key, value.toUtf8());
        co_await std::move(putting);
        if (isSecret(key))
            m_holdsSecret = true; // said once the save shows which key sealed it
        saveVault();
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> SecureStore::removeValue(QString key)
{
    mirrorRemove(key);
    try {
        if (!co_await openVault())
            co_return;
        auto removing = m_options.host->vaultRemoveRecord(m_vaultPath, clientName(), key);
        co_await std::move(removing);
        if (isSecret(key))
            setHoldsSecret(false);
        saveVault();
    } catch (const std::exception &) {
    }
}

void SecureStore::saveVault()
{
    // Not awaited: the host writes the saves of one turn of the event loop
    // together, off this thread, so a burst of values (a sign-in stores about
    // five) costs one write. The record is in the open vault already.
    finishSave(QPointer<SecureStore>(this), m_options.host->vaultSave(m_vaultPath));
}

QCoro::Task<void> SecureStore::finishSave(QPointer<SecureStore> self, QCoro::Task<void> saving)
{
    try {
        co_await std::move(saving);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[storage] vault could not be written:" << e.what();
    }
    // The first save that holds a record is where the host asks the keyring.
    if (self && self->m_holdsSecret)
        followProtection(self);
}

void SecureStore::setHoldsSecret(bool holds)
{
    m_holdsSecret = holds;
    if (holds) {
        followProtection(QPointer<SecureStore>(this));
    } else if (m_fileProtectionOnly) {
        m_fileProtectionOnly = false;
        Q_EMIT fileProtectionOnlyChanged();
    }
}

QCoro::Task<void> SecureStore::followProtection(QPointer<SecureStore> self)
{
    QString kind;
    try {
        auto asking = self->m_options.host->vaultKeyKind(self->m_vaultPath);
        kind = co_await std::move(asking);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    const bool fileOnly = self->m_holdsSecret && kind == u"build-setting";
    if (fileOnly == self->m_fileProtectionOnly)
        co_return;
    self->m_fileProtectionOnly = fileOnly;
    if (fileOnly)
        qWarning("[storage] no keyring seals the vault: the credentials are protected by the file's permissions only");
    Q_EMIT self->fileProtectionOnlyChanged();
}

#include "SecureStore.moc"
