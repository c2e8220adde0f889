#pragma once

// Include once per test executable that loads Elvent QML modules.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Elvent_ServicesPlugin)
Q_IMPORT_QML_PLUGIN(Elvent_ConversationPlugin)
Q_IMPORT_QML_PLUGIN(Elvent_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Elvent_MissionsPlugin)
Q_IMPORT_QML_PLUGIN(Elvent_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Elvent_AppPlugin)
