/*
 * Keeps a yes/no preference as text in local storage, reporting failure when there is no storage.
 */
#include "DeletePreference.h"

#include "LocalStorage.h"

namespace DeletePreference {

bool asksFirst(const LocalStorage *storage)
{
    const auto held = storage ? storage->get(Key) : std::nullopt;
    // Nothing stored, or other text such as "TRUE", reads as false.
    return held && *held == QLatin1String("true");
}

bool setAsksFirst(LocalStorage *storage, bool on)
{
    return storage && storage->set(Key, on ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace DeletePreference
