#include "VaultFacility.h"

#include "HostBridge.h"

// Placeholder until the vault engine lands: every operation is refused.
VaultFacility::VaultFacility(QString saltPath) : m_saltPath(std::move(saltPath)) {}
VaultFacility::~VaultFacility() = default;

namespace {
[[noreturn]] void unavailable() { throw HostError(QStringLiteral("vault not available")); }
} // namespace

QCoro::Task<void> VaultFacility::open(QString, QString) { unavailable(); co_return; }
QCoro::Task<void> VaultFacility::loadClient(QString, QString) { unavailable(); co_return; }
QCoro::Task<void> VaultFacility::createClient(QString, QString) { unavailable(); co_return; }
QCoro::Task<std::optional<QByteArray>> VaultFacility::getRecord(QString, QString, QString)
{
    unavailable();
    co_return std::nullopt;
}
QCoro::Task<void> VaultFacility::putRecord(QString, QString, QString, QByteArray) { unavailable(); co_return; }
QCoro::Task<void> VaultFacility::removeRecord(QString, QString, QString) { unavailable(); co_return; }
QCoro::Task<void> VaultFacility::save(QString) { unavailable(); co_return; }
