#pragma once

#include "records/Participants.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

// The rules of the channel details dialog and the member views.
namespace DetailsRules {

// "# " before every channel name but a private channel's.
QString prefixedName(const QString &name, const QString &channelType);
// The channel id as the About tab shows it: its first 10 characters upper-cased.
QString shortId(const QString &id);
// "Ana le 30 novembre 2025": the creator (or "—") and, when the time reads,
// the local day of the creation in the interface's language.
QString createdLine(const QString &creatorName, const QString &createdAt);
bool isAdmin(const QString &memberRole);
bool isOwner(const QString &memberRole);

// What a viewer of the given role sees on a channel of the given type.
struct Offers {
    bool edit = false;          // "Modifier" on name, topic, description
    bool leave = false;         // "Quitter"
    bool settingsGroup = false; // framed group of the Settings tab
    bool convert = false;       // "Convertir en canal privé"
    bool archive = false;
    bool destroy = false;
};
Offers offers(const QString &memberRole, const QString &channelType);

// Whether the viewer may remove that row.
bool canRemove(bool viewerIsAdmin, const QString &viewerId, const Member &row);

// The three notification preferences as {value, label}; absent counts as all_messages.
QVariantList preferenceChoices();
QString normalisedPreference(const QString &value);
QString preferenceLabel(const QString &value);

// Which filter rule: the tab filters from non-blank text, the panel from any text.
enum class FilterRule { NonBlank, NonEmpty };
bool filterActive(const QString &text, FilterRule rule);
bool matchesFilter(const QString &name, const QString &text);

// Members grouped as shown: online people, agents, offline people, each in
// the server's order; empty groups left out. `online(id)` asks the presence store.
struct Group {
    QString key; // online, agents, offline
    QList<Member> members;
};
QList<Group> group(const QList<Member> &members, const std::function<bool(const QString &)> &online);

// An actor of the search counts as an agent when its type contains "Agent".
bool searchHitIsAgent(const QString &type);

} // namespace DetailsRules
