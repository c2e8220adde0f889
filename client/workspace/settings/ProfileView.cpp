/*
 * Keeps the user as one map and looks up each shown value in it on demand, so setUser with a
 * different map refreshes all properties through a single signal.
 */
#include "ProfileView.h"

#include "ProfileRules.h"

void ProfileView::setUser(const QVariantMap &user)
{
    if (user == m_user)
        return;
    m_user = user;
    Q_EMIT userChanged();
}

QString ProfileView::field(const char *key) const
{
    // A missing key gives an empty string, which the name columns show as a dash.
    return m_user.value(QString::fromLatin1(key)).toString();
}

QString ProfileView::initials() const
{
    return ProfileRules::initials(field("firstName"), field("lastName"), field("displayName"));
}

QString ProfileView::firstName() const { return ProfileRules::nameOrDash(field("firstName")); }
QString ProfileView::lastName() const { return ProfileRules::nameOrDash(field("lastName")); }
