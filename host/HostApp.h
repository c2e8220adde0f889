#pragma once

#include <QString>
#include <QStringList>

class QQmlApplicationEngine;
class QQuickWindow;

namespace HostApp {
// The whole start-up sequence; returns the process exit status.
int run(int argc, char **argv);

// Qt Quick draws with its own software renderer when nobody chose a backend
// and the machine has no GPU render node: OpenGL rasterised on the CPU costs
// about 100 MB more for the same picture.
bool preferSoftwareSceneGraph(bool backendChosen, const QStringList &renderNodes);

// Installs Qt's own translations into `language` ("fr": qtbase, qtdeclarative)
// from `directory`, so the texts Qt draws itself (the file chooser, standard
// buttons, context menus) speak the interface's language. Returns the names of
// the catalogues installed; a missing one is said in one line of the log.
QStringList installQtTranslations(const QString &language, const QString &directory);

// Loads the interface into `engine` and returns its single window `main`, or
// nullptr with `error` set.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, QString *error);
} // namespace HostApp
