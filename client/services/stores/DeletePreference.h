#pragma once

#include <QString>

class LocalStorage;

// How the person wants their own deletions handled, kept in local storage
// beside the other preferences of this computer: deleted at once with a few
// seconds to take it back (the default), or asked first and then gone.
namespace DeletePreference {
inline const QString Key = QStringLiteral("elvent_confirm_message_delete");

// True when a deletion asks for confirmation instead of offering an undo.
bool asksFirst(const LocalStorage *storage);
// False when the storage refused to keep it.
bool setAsksFirst(LocalStorage *storage, bool on);
} // namespace DeletePreference
