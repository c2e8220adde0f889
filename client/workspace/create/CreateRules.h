#pragma once

#include "records/Participants.h"

#include <QList>
#include <QString>
#include <QStringList>

// Rules of the two creation dialogs.
namespace CreateRules {

inline constexpr int AddressLimit = 80;
inline constexpr int MemberQuietMs = 250;
inline constexpr int DirectQuietMs = 300;
inline constexpr int MinQuery = 2;

// The address shown under a new channel's name: lower case, only a-z, digits,
// white space and hyphens kept (accented letters go), runs of white space
// then runs of hyphens become one hyphen, first 80 characters.
QString addressPreview(const QString &name);

// Picking toggles: an actor already picked leaves, any other joins at the end.
QList<ActorSearchHit> togglePick(QList<ActorSearchHit> picked, const ActorSearchHit &actor);
// The hits not yet picked, in order.
QList<ActorSearchHit> withoutPicked(const QList<ActorSearchHit> &hits, const QList<ActorSearchHit> &picked);
// A direct conversation's candidates: neither the user nor those picked.
QList<ActorSearchHit> directCandidates(const QList<ActorSearchHit> &hits, const QString &selfId,
                                       const QList<ActorSearchHit> &picked);
QStringList ids(const QList<ActorSearchHit> &actors);
// The avatar's letter: the name's first character upper-cased, or "?".
QString initial(const QString &displayName);

} // namespace CreateRules
