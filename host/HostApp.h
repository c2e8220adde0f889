#pragma once

#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

namespace HostApp {
// The whole start-up sequence; returns the process exit status.
int run(int argc, char **argv);

// Loads the interface into `engine` and returns its single window `main`, or
// nullptr with `error` set.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, QString *error);
} // namespace HostApp
