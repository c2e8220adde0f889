#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ApiCatalogue;
class ApplicationConnection;
class AuthStore;
class ChatStore;
class LocalCopyKeeper;
class Outbox;
class PresenceStore;
class ProjectActivityStore;

// What the signed-in application offers its views: the stores, the catalogue
// and the realtime connection. The start-up flow fills the current one; views
// that need services find them here, tests put their own in place.
class AppContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppContext() override;

    static AppContext *current();
    static void setCurrent(AppContext *context);

    ChatStore *chat = nullptr;
    PresenceStore *presence = nullptr;
    ProjectActivityStore *projects = nullptr;
    AuthStore *auth = nullptr;
    // Null while signed out.
    ApiCatalogue *catalogue = nullptr;
    ApplicationConnection *connection = nullptr;
    // The messages on their way to the server, and the keeper of the local
    // copy (which channels were opened); null while signed out.
    Outbox *outbox = nullptr;
    LocalCopyKeeper *localCopy = nullptr;

    // Tell the views that the catalogue or the connection came or went.
    void announce() { Q_EMIT changed(); }

    // The server has been out of reach for a while: views answer from what is
    // held locally instead of asking it.
    bool offline() const { return m_offline; }
    void setOffline(bool offline)
    {
        if (offline == m_offline)
            return;
        m_offline = offline;
        Q_EMIT offlineChanged();
    }

Q_SIGNALS:
    void changed();
    void offlineChanged();

private:
    bool m_offline = false;
};
