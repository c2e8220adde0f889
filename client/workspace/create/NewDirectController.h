#pragma once

#include "QuietSearch.h"
#include "records/Participants.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class ShellState;

// The new direct conversation dialog: people and agents found by search and
// picked as chips, the field's Backspace and Enter, and the creation call.
class NewDirectController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *shell READ shell WRITE setShell NOTIFY shellChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // id, displayName, isAgent, avatarUrl, initial
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList picked READ picked NOTIFY pickedChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool showNoResults READ showNoResults NOTIFY resultsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit NewDirectController(QObject *parent = nullptr);

    QObject *shell() const;
    void setShell(QObject *shell);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList results() const;
    QVariantList picked() const;
    bool searching() const { return m_searching; }
    bool showNoResults() const;
    bool busy() const { return m_busy; }
    bool canSubmit() const { return !m_picked.isEmpty() && !m_busy; }
    const QString &error() const { return m_error; }

    Q_INVOKABLE void pick(const QString &id);
    Q_INVOKABLE void unpick(const QString &id);
    // Backspace in an empty field removes the last chip; true when consumed.
    Q_INVOKABLE bool backspace();
    // Enter picks the first result; true when consumed.
    Q_INVOKABLE bool pickFirst();
    Q_INVOKABLE void submit();

    static inline const QString Fallback = QStringLiteral("Erreur");

Q_SIGNALS:
    void shellChanged();
    void queryChanged();
    void resultsChanged();
    void pickedChanged();
    void searchingChanged();
    void busyChanged();
    void canSubmitChanged();
    void errorChanged();
    void closeRequested();

private:
    void restartSearch();
    void setPicked(QList<ActorSearchHit> picked);
    QString selfId() const;
    QCoro::Task<> search(QString query, quint64 generation);
    QCoro::Task<> create();
    void setSearching(bool searching);
    void setBusy(bool busy);
    void setError(const QString &error);

    QPointer<ShellState> m_shell;
    QString m_query;
    QList<ActorSearchHit> m_found; // already without the user and the picked
    QList<ActorSearchHit> m_picked;
    bool m_searching = false;
    bool m_searched = false;
    bool m_busy = false;
    QString m_error;
    QuietSearch m_search;
};
