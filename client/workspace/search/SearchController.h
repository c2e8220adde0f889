#pragma once

#include "QuietSearch.h"
#include "RecentSearches.h"
#include "records/Channel.h"
#include "records/Document.h"
#include "records/Participants.h"
#include "records/Search.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class ShellState;

// The quick switcher behind the search overlay: channels of the store at every
// keystroke, people, messages and documents from the server after a quiet
// time; one current entry moved by the keys; recent searches; and what
// selecting an entry opens.
class SearchController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The frame's ShellState (router, store); navigation needs it.
    Q_PROPERTY(QObject *shell READ shell WRITE setShell NOTIFY shellChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // One entry per line in display order: kind, id, label, detail, icon,
    // heading (the group's catalogue key on the group's first line only).
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QStringList recent READ recent NOTIFY recentChanged)
    Q_PROPERTY(bool blank READ blank NOTIFY queryChanged)
    Q_PROPERTY(bool showNoResults READ showNoResults NOTIFY resultsChanged)
    // The results come from what is held locally (offline), not the server.
    Q_PROPERTY(bool localResults READ localResults NOTIFY resultsChanged)
public:
    explicit SearchController(QObject *parent = nullptr);

    QObject *shell() const;
    void setShell(QObject *shell);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QVariantList &results() const { return m_results; }
    int currentIndex() const { return m_current; }
    const QStringList &recent() const { return m_recent; }
    bool blank() const;
    bool showNoResults() const { return !blank() && m_results.isEmpty(); }
    bool localResults() const { return m_local; }

    // A fresh start: empty query and groups, recent searches read again, the
    // field focused 50 ms later (focusRequested).
    Q_INVOKABLE void open();
    Q_INVOKABLE void moveNext();
    Q_INVOKABLE void movePrevious();
    Q_INVOKABLE void activateCurrent();
    Q_INVOKABLE void activate(int index);
    Q_INVOKABLE void clearRecent();

    static constexpr int FocusDelayMs = 50;

Q_SIGNALS:
    void shellChanged();
    void queryChanged();
    void resultsChanged();
    void currentIndexChanged();
    void recentChanged();
    void focusRequested();
    void closeRequested();

private:
    void searchPeople(const QString &query, quint64 generation);
    void searchContent(const QString &query, quint64 generation);
    QCoro::Task<> askPeople(QString query, quint64 generation);
    QCoro::Task<> askMessages(QString query, quint64 generation);
    QCoro::Task<> askDocuments(QString query, quint64 generation);
    QCoro::Task<> startDirect(QString actorId);
    void filterChannels();
    // Searches the current text again, locally while offline.
    void search();
    void searchLocally();
    void rebuild();
    void setCurrent(int index);

    QPointer<ShellState> m_shell;
    QString m_query;
    // The trimmed text of the server groups shown or awaited.
    QString m_askedText;
    QList<Channel> m_channels;
    QList<ActorSearchHit> m_people;
    QList<MessageSearchHit> m_messages;
    QList<Document> m_documents;
    QVariantList m_results;
    QStringList m_recent;
    int m_current = 0;
    bool m_local = false;
    QuietSearch m_peopleSearch;
    QuietSearch m_contentSearch;
    quint64 m_openings = 0;
};
