/*
 * Fills a suggestion list from the built-in commands or from server calls, and tracks the selected
 * row. setQuery() numbers every change of kind or query; commands are answered on the spot, other
 * kinds go through the coroutine ask(), which may finish after later queries have started. Both
 * ways end in setRows(), which swaps the whole list and repairs the selection, and then count one
 * more answer.
 */
#include "SuggestionModel.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "ComposerRules.h"

#include <QPointer>

SuggestionModel::SuggestionModel(QObject *parent) : QAbstractListModel(parent) {}

SuggestionModel::~SuggestionModel() = default;

void SuggestionModel::setChannelId(const QString &id)
{
    if (m_channelId == id)
        return;
    m_channelId = id;
    Q_EMIT channelIdChanged();
}

void SuggestionModel::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    Q_EMIT currentIndexChanged();
}

void SuggestionModel::setQuery(const QString &kind, const QString &query)
{
    if (kind == m_kind && query == m_query)
        return;
    const bool newKind = kind != m_kind;
    m_kind = kind;
    m_query = query;
    Q_EMIT queryChanged();
    // Raised before the early returns below, so closing the list or turning to commands also
    // outdates an ask still under way.
    const quint64 generation = ++m_generation;
    // Rows of another kind go at once; within the same kind the old rows stay until the new answer
    // replaces them.
    if (newKind)
        setRows({});
    if (kind.isEmpty())
        return;
    if (kind == u"commands") {
        QList<Row> rows;
        for (const auto &c : ComposerRules::filterCommands(query))
            rows.append({c.label, c.label, {}, c.description, false, false});
        setRows(std::move(rows));
        ++m_answered;
        Q_EMIT answeredChanged();
        return;
    }
    ask(generation, kind, m_channelId, query);
}

// The texts are taken by value because the coroutine outlives the call that started it; references
// could dangle after the first co_await.
QCoro::Task<> SuggestionModel::ask(quint64 generation, QString kind, QString channelId, QString query)
{
    AppContext *context = AppContext::current();
    ApiCatalogue *api = context ? context->catalogue() : nullptr;
    QList<Row> rows;
    // Without a catalogue or a channel nothing is asked, yet the code below still runs: the list
    // becomes empty and the ask counts as answered.
    if (api && !channelId.isEmpty()) {
        try {
            if (kind == u"people") {
                auto asking = api->channels.mentionableActors(channelId, query, true);
                const auto actors = co_await guarded(this, std::move(asking));
                for (const auto &a : actors)
                    rows.append({a.id, a.label, a.type, {}, !a.isMember, a.isAgent()});
            } else if (kind == u"documents") {
                auto asking = api->channels.mentionableDocuments(channelId, query);
                const auto docs = co_await guarded(this, std::move(asking));
                for (const auto &d : docs)
                    rows.append({d.id, d.name, d.contentType, {}, false, false});
            } else if (kind == u"channels") {
                auto asking = api->channels.mentionableChannels(channelId, query);
                const auto channels = co_await guarded(this, std::move(asking));
                for (const auto &c : channels)
                    rows.append({c.id, c.label, c.channelType, {}, false, false});
            }
        } catch (const std::exception &e) {
            qInfo() << "[ChannelPage] suggestions failed:" << e.what();
            // A failure partway leaves no partial list.
            rows.clear();
        }
    }
    // If ask 4 returns after query 5 was set, m_generation is 5 and the late rows are dropped,
    // without counting as an answer.
    if (generation != m_generation)
        co_return; // a newer query owns the list
    setRows(std::move(rows));
    ++m_answered;
    Q_EMIT answeredChanged();
}

void SuggestionModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Only the first row that is not a member carries the heading; -1 matches no row when all are
    // members.
    m_firstNotMember = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].notMember) {
            m_firstNotMember = i;
            break;
        }
    }
    endResetModel();
    Q_EMIT countChanged();
    // The selection is kept by position, not by item: index 3 survives a new list of 4 rows but
    // falls back to 0 with 3 rows. An empty list also resets it to 0, which current() then answers
    // with an empty map.
    if (m_current >= count() || m_current < 0 || m_rows.isEmpty()) {
        m_current = 0;
        Q_EMIT currentIndexChanged();
    }
}

void SuggestionModel::next()
{
    if (m_rows.isEmpty())
        return;
    m_current = (m_current + 1) % count();
    Q_EMIT currentIndexChanged();
}

void SuggestionModel::previous()
{
    if (m_rows.isEmpty())
        return;
    // Adding count() keeps the left side from going negative, as -1 % 4 is -1 in C++: from row 0
    // of 4 this gives 3 % 4, the last row.
    m_current = (m_current - 1 + count()) % count();
    Q_EMIT currentIndexChanged();
}

QVariantMap SuggestionModel::current() const
{
    if (m_current < 0 || m_current >= count())
        return {};
    const Row &r = m_rows[m_current];
    return {{QStringLiteral("id"), r.id}, {QStringLiteral("label"), r.label}, {QStringLiteral("type"), r.type}};
}

int SuggestionModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : count();
}

QVariant SuggestionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row &r = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return r.id;
    case Qt::DisplayRole:
    case LabelRole:
        return r.label;
    case TypeRole:
        return r.type;
    case DetailRole:
        return r.detail;
    case NotMemberRole:
        return r.notMember;
    case AgentRole:
        return r.agent;
    case HeadingRole:
        return index.row() == m_firstNotMember;
    }
    return {};
}

QHash<int, QByteArray> SuggestionModel::roleNames() const
{
    return {{IdRole, "itemId"},       {LabelRole, "label"}, {TypeRole, "itemType"}, {DetailRole, "detail"},
            {NotMemberRole, "notMember"}, {AgentRole, "agent"}, {HeadingRole, "heading"}};
}
