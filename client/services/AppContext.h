#pragma once

#include <QObject>
#include <QPointer>

class ApiCatalogue;
class ApplicationConnection;
class AuthStore;
class ChatStore;
class LocalCopyKeeper;
class Outbox;
class PresenceStore;
class ProjectActivityStore;
class SignedInSession;

// What the application offers its views: the stores, which live as long as
// the application, and the signed-in session (null while signed out), which
// comes and goes whole. The start-up flow fills the current one; views that
// need services find them here, tests put their own in place.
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

    SignedInSession *session() const;
    // Announces the change once (sessionChanged); the context does not own it.
    void setSession(SignedInSession *session);

    // The session's services; null while signed out.
    ApiCatalogue *catalogue() const;
    ApplicationConnection *connection() const;
    // The messages on their way to the server, and the keeper of the local
    // copy (which channels were opened).
    Outbox *outbox() const;
    LocalCopyKeeper *localCopy() const;

    // The server has been out of reach for a while: views answer from what is
    // held locally instead of asking it.
    bool offline() const;

Q_SIGNALS:
    void sessionChanged();
    void offlineChanged();

private:
    QPointer<SignedInSession> m_session;
    QMetaObject::Connection m_offlineFollower;
};
