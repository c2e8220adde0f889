#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Desktop notifications and the launcher badge of the platform. One
// implementation file per platform; every operation degrades quietly when the
// platform service is absent.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    // True when the platform's notification service answers.
    virtual QCoro::Task<bool> permissionGranted() = 0;
    // "granted" when the service answers, "default" otherwise (nothing to ask
    // the user on this platform).
    virtual QCoro::Task<QString> requestPermission() = 0;
    // Shows a notification; an absent service is not an error.
    virtual QCoro::Task<void> show(QString title, QString body) = 0;
    // A positive count shows it on the launcher entry; none clears it.
    virtual QCoro::Task<void> setBadgeCount(std::optional<int> count) = 0;
};
