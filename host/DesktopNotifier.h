#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// Desktop notifications and the launcher badge of the platform. One
// implementation file per platform; every operation degrades quietly when the
// platform service is absent.
class DesktopNotifier {
public:
    // The person acted on a notification shown with `about`: "open" (a
    // click on it) or "read" (its "Marquer comme lu").
    using Activated = std::function<void(const QString &about, const QString &action)>;

    virtual ~DesktopNotifier() = default;

    // True when the platform's notification service answers.
    virtual QCoro::Task<bool> permissionGranted() = 0;
    // "granted" when the service answers, "default" otherwise (nothing to ask
    // the user on this platform).
    virtual QCoro::Task<QString> requestPermission() = 0;
    // Shows a notification; an absent service is not an error. With `about`
    // (what it is about, handed back to `onActivated`), a click on it is
    // heard, and `offerMarkRead` adds "Marquer comme lu" where the service
    // shows actions.
    virtual QCoro::Task<void> show(QString title, QString body, QString about, bool offerMarkRead) = 0;
    // A positive count shows it on the launcher entry; none clears it.
    virtual QCoro::Task<void> setBadgeCount(std::optional<int> count) = 0;

    void setOnActivated(Activated handler) { m_onActivated = std::move(handler); }

protected:
    void activated(const QString &about, const QString &action) const
    {
        if (m_onActivated)
            m_onActivated(about, action);
    }

private:
    Activated m_onActivated;
};
