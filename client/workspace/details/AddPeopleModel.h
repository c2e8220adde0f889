#pragma once

#include "records/Participants.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>

class ApiCatalogue;
class ChatStore;
#include "MemberList.h"

// The add-people view: actor search 300 ms after the last change, the picked
// actors as chips, and the additions one after the other in picking order.
// A failed addition is skipped; the view is done after the first success, or
// once every call ended when none succeeded.
class AddPeopleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    // The list the added members land in; its members show as "already in the channel".
    Q_PROPERTY(MemberList *members READ members WRITE setMembers NOTIFY resultsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY resultsChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)
    // [{id, displayName, initial, isAgent, alreadyMember, picked}]
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    // [{id, displayName, initial, isAgent}]
    Q_PROPERTY(QVariantList picked READ picked NOTIFY pickedChanged)
public:
    static constexpr int SearchPauseMs = 300;

    explicit AddPeopleModel(QObject *parent = nullptr);
    ~AddPeopleModel() override;

    void setServices(ApiCatalogue *catalogue, ChatStore *chat);

    const QString &channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    MemberList *members() const { return m_members; }
    void setMembers(MemberList *members);
    const QString &query() const { return m_query; }
    void setQuery(const QString &text);
    bool searching() const { return m_searching; }
    bool adding() const { return m_adding; }
    QVariantList results() const;
    QVariantList picked() const;

    Q_INVOKABLE void pick(const QString &actorId);
    Q_INVOKABLE void unpick(const QString &actorId);
    Q_INVOKABLE void addAll();
    // The first person of a pick is in: the pick clears and the dialog may close.
    void firstAdded();

Q_SIGNALS:
    void channelIdChanged();
    void queryChanged();
    void resultsChanged();
    void pickedChanged();
    void addingChanged();
    // Back to the member list.
    void done();

private:
    ApiCatalogue *catalogue() const;
    void search();
    QCoro::Task<> searchTask(quint64 generation, QString text);
    QCoro::Task<> addTask(QString channelId, QList<ActorSearchHit> actors);

    ApiCatalogue *m_catalogue = nullptr;
    bool m_ownServices = false;
    QPointer<ChatStore> m_chat;
    QPointer<MemberList> m_members;
    QString m_channelId;
    QString m_query;
    QTimer m_pause;
    quint64 m_generation = 0;
    bool m_searching = false;
    bool m_adding = false;
    QList<ActorSearchHit> m_results;
    QList<ActorSearchHit> m_picked;
};
