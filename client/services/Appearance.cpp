/*
 * Keeps the effective theme and the zoom as one shared state. A new choice and a new desktop
 * scheme both end in update(), which works out the resulting darkness, while zoom passes through
 * one clamping setter. Setters return early when nothing changes, so signals and storage writes
 * follow real changes only. The storage object is held by plain pointer and must outlive its use
 * here.
 */
#include "Appearance.h"

#include "LocalStorage.h"

#include <QDebug>
#include <QPointer>

namespace {
// Must accept the same values as choices(), or choiceIndex() could find no entry for the current
// choice.
bool isChoice(const QString &choice)
{
    return choice == u"system" || choice == u"light" || choice == u"dark";
}
} // namespace

Appearance *Appearance::instance()
{
    static Appearance *appearance = new Appearance(Only{});
    return appearance;
}

Appearance *Appearance::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would own the object and delete it at its own end, leaving
    // instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QVariantList Appearance::choices() const
{
    return {
        QVariantMap{{QStringLiteral("value"), QStringLiteral("system")}, {QStringLiteral("label"), QStringLiteral("Système")}},
        QVariantMap{{QStringLiteral("value"), QStringLiteral("light")}, {QStringLiteral("label"), QStringLiteral("Clair")}},
        QVariantMap{{QStringLiteral("value"), QStringLiteral("dark")}, {QStringLiteral("label"), QStringLiteral("Sombre")}},
    };
}

int Appearance::choiceIndex() const
{
    const QVariantList all = choices();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].toMap().value(QStringLiteral("value")).toString() == m_choice)
            return i;
    return -1;
}

QVariantList Appearance::zoomChoices() const
{
    QVariantList out;
    for (int step : zoomSteps())
        out << QVariantMap{{QStringLiteral("value"), step}, {QStringLiteral("label"), percentLabel(step)}};
    return out;
}

void Appearance::setChoice(const QString &choice)
{
    if (!isChoice(choice) || choice == m_choice)
        return;
    m_choice = choice;
    if (m_storage)
        m_storage->set(themeKey(), choice);
    Q_EMIT choiceChanged();
    // Comes after choiceChanged, so a handler of that signal may still read the previous dark().
    update();
}

const QList<int> &Appearance::zoomSteps()
{
    static const QList<int> steps{80, 90, 100, 110, 125, 150, 175, 200};
    return steps;
}

int Appearance::stepZoom(int percent, int direction)
{
    const QList<int> &steps = zoomSteps();
    if (direction > 0) {
        for (int step : steps)
            if (step > percent)
                return step;
        return MaxZoom;
    }
    if (direction < 0) {
        // Walks from the largest step down, so the first one below is the nearest: 105 gives 100,
        // while 80 finds none and ends at MinZoom.
        for (auto it = steps.crbegin(); it != steps.crend(); ++it)
            if (*it < percent)
                return *it;
        return MinZoom;
    }
    return std::clamp(percent, int(MinZoom), int(MaxZoom));
}

void Appearance::setZoomPercent(int percent)
{
    // Clamped before the comparison, so asking for 300 while at 200 changes nothing.
    percent = std::clamp(percent, int(MinZoom), int(MaxZoom));
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    if (m_storage)
        m_storage->set(zoomKey(), QString::number(percent));
    Q_EMIT zoomChanged();
}

void Appearance::useStorage(LocalStorage *storage)
{
    m_storage = nullptr; // reading the stored values writes nothing back
    if (storage) {
        const QString choice = storage->get(themeKey()).value_or(QString());
        setChoice(isChoice(choice) ? choice : QStringLiteral("system"));
        bool ok = false;
        const int zoom = storage->get(zoomKey()).value_or(QString()).toInt(&ok);
        // A missing or unreadable number gives 100; a readable one out of range is clamped, so
        // "500" becomes 200.
        setZoomPercent(ok ? zoom : 100);
    }
    m_storage = storage;
}

void Appearance::follow(HostBridge *host)
{
    // Raised for a null host too, so that late calls from the previous host are ignored. It is
    // taken before watchColourScheme(), which may call back before it returns.
    const int generation = ++m_following;
    if (!host) {
        setDesktopScheme(HostBridge::ColourScheme::NoPreference);
        return;
    }
    QPointer<Appearance> self(this);
    host->watchColourScheme([self, generation](HostBridge::ColourScheme scheme) {
        // A host followed earlier may still call.
        if (self && self->m_following == generation)
            self->setDesktopScheme(scheme);
    });
}

void Appearance::setDesktopScheme(HostBridge::ColourScheme scheme)
{
    // Light and NoPreference both count as not dark, so a move between them signals nothing.
    const bool dark = scheme == HostBridge::ColourScheme::Dark;
    if (dark == m_desktopDark)
        return;
    m_desktopDark = dark;
    Q_EMIT desktopDarkChanged();
    update();
}

void Appearance::update()
{
    const bool dark = m_choice == u"dark" || (m_choice == u"system" && m_desktopDark);
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}
