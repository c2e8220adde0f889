/*
 * Exposes the dialog's state as properties, with togglePick and submit as its actions. Searching
 * and creating run as coroutines behind them, and their outcome comes back only through change
 * signals and closeRequested.
 */
#pragma once

#include "QuietSearch.h"
#include "records/Participants.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class ShellState;

// The channel creation dialog: name with its address preview, description,
// type, members found by search (agents excluded) and picked as chips, and
// the creation call with its error text.
class CreateChannelController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *shell READ shell WRITE setShell NOTIFY shellChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString preview READ preview NOTIFY nameChanged)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY descriptionChanged)
    // "public" or "private"
    Q_PROPERTY(QString channelType READ channelType WRITE setChannelType NOTIFY channelTypeChanged)
    Q_PROPERTY(QString memberQuery READ memberQuery WRITE setMemberQuery NOTIFY memberQueryChanged)
    // Found and not yet picked: id, displayName.
    Q_PROPERTY(QVariantList memberResults READ memberResults NOTIFY membersChanged)
    Q_PROPERTY(QVariantList picked READ picked NOTIFY membersChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit CreateChannelController(QObject *parent = nullptr);

    // Passed as a plain QObject, so the header needs only the forward declaration of ShellState;
    // the setter does the cast.
    QObject *shell() const;
    void setShell(QObject *shell);
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    QString preview() const;
    const QString &channelType() const { return m_type; }
    void setChannelType(const QString &type);
    const QString &memberQuery() const { return m_memberQuery; }
    void setMemberQuery(const QString &query);
    QVariantList memberResults() const;
    QVariantList picked() const;
    bool busy() const { return m_busy; }
    // False while a creation runs and while the name is empty or only white space.
    bool canSubmit() const;
    const QString &error() const { return m_error; }

    // Picks a found person, or removes a picked one; the search field empties.
    Q_INVOKABLE void togglePick(const QString &id);
    // Does nothing unless canSubmit() holds, so it may be called straight from a key press.
    Q_INVOKABLE void submit();

    static inline const QString Fallback = QStringLiteral("Erreur lors de la création");

Q_SIGNALS:
    void shellChanged();
    void nameChanged();
    // Emitted by the code moc generates for the MEMBER property, as the class has no setter for
    // the description.
    void descriptionChanged();
    void channelTypeChanged();
    void memberQueryChanged();
    void membersChanged();
    void busyChanged();
    void canSubmitChanged();
    void errorChanged();
    // Emitted only after a successful creation; on failure the dialog stays open with error() set.
    void closeRequested();

private:
    // `generation` identifies the search that asked, so a late answer can be recognised and
    // dropped.
    QCoro::Task<> searchMembers(QString query, quint64 generation);
    QCoro::Task<> create();
    void setBusy(bool busy);
    void setError(const QString &error);

    // Does not own the shell and turns null when the shell is destroyed.
    QPointer<ShellState> m_shell;
    QString m_name;
    // Kept as typed; create() trims it and leaves the request's description unset when nothing
    // remains.
    QString m_description;
    QString m_type = QStringLiteral("public");
    QString m_memberQuery;
    // The last answer, unfiltered: it may include people who are in m_picked.
    QList<ActorSearchHit> m_found;
    // In the order of picking, which is also the order of the ids sent.
    QList<ActorSearchHit> m_picked;
    bool m_busy = false;
    QString m_error;
    // Delays queries until typing pauses for MemberQuietMs and numbers them for isCurrent().
    QuietSearch m_search;
};
