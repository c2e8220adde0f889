/*
 * Shares one event object between C++ and QML, whose engine must never delete it.
 */
#include "WindowEvents.h"

WindowEvents *WindowEvents::instance()
{
    static WindowEvents *events = new WindowEvents(Only{});
    return events;
}

WindowEvents *WindowEvents::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}
