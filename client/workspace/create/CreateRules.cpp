/*
 * Pure functions over names and actor lists, with no state of their own, so the controllers can
 * call them at any moment. Lists are matched by actor id alone and keep their order.
 */
#include "CreateRules.h"

namespace CreateRules {

// "Équipe  R & D" gives "quipe-r-d": the accented letter is deleted, and the "&" vanishes inside
// one run of white space, which yields a single hyphen.
QString addressPreview(const QString &name)
{
    const QString lower = name.toLower();
    QString out;
    out.reserve(lower.size());
    bool inSpace = false;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if (c.isSpace()) {
            inSpace = true;
            continue;
        }
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-';
        if (!kept)
            continue; // deleted characters do not split a run of white space
        // The hyphen for white space waits until a kept character follows, which is what lets
        // deleted characters fall inside the run. White space at the start gives a leading hyphen:
        // " dev" becomes "-dev".
        if (inSpace) {
            out.append(u'-');
            inSpace = false;
        }
        out.append(c);
    }
    // A run at the very end has no later character to write its hyphen: "dev " becomes "dev-".
    if (inSpace)
        out.append(u'-');
    // Runs of hyphens (typed, or made from white space) become one.
    QString squeezed;
    // Needed because a typed hyphen adds to those made from spaces: "a - b" is "a---b" here and
    // "a-b" after.
    squeezed.reserve(out.size());
    for (const QChar c : out)
        if (c != u'-' || !squeezed.endsWith(u'-'))
            squeezed.append(c);
    // Cut last, so hyphens that were merged away do not use up the limit.
    return squeezed.left(AddressLimit);
}

// `picked` is a copy, so the caller's list changes only when the result is assigned back.
QList<ActorSearchHit> togglePick(QList<ActorSearchHit> picked, const ActorSearchHit &actor)
{
    for (qsizetype i = 0; i < picked.size(); ++i) {
        if (picked[i].id == actor.id) {
            picked.removeAt(i);
            return picked;
        }
    }
    picked.append(actor);
    return picked;
}

static bool holds(const QList<ActorSearchHit> &list, const QString &id)
{
    for (const ActorSearchHit &a : list)
        if (a.id == id)
            return true;
    return false;
}

QList<ActorSearchHit> withoutPicked(const QList<ActorSearchHit> &hits, const QList<ActorSearchHit> &picked)
{
    QList<ActorSearchHit> out;
    for (const ActorSearchHit &h : hits)
        if (!holds(picked, h.id))
            out.append(h);
    return out;
}

QList<ActorSearchHit> directCandidates(const QList<ActorSearchHit> &hits, const QString &selfId,
                                       const QList<ActorSearchHit> &picked)
{
    QList<ActorSearchHit> out;
    for (const ActorSearchHit &h : hits)
        if (h.id != selfId && !holds(picked, h.id))
            out.append(h);
    return out;
}

QStringList ids(const QList<ActorSearchHit> &actors)
{
    QStringList out;
    out.reserve(actors.size());
    for (const ActorSearchHit &a : actors)
        out.append(a.id);
    return out;
}

QString initial(const QString &displayName)
{
    if (displayName.isEmpty())
        return QStringLiteral("?");
    // A surrogate pair is one character.
    const qsizetype n = displayName.at(0).isHighSurrogate() && displayName.size() > 1 ? 2 : 1;
    // Upper-casing may lengthen the text: "ß" gives "SS".
    return displayName.left(n).toUpper();
}

} // namespace CreateRules
