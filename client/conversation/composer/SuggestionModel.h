#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QQmlEngine>

// The rows of one suggestion pop-up: people and agents, documents, channels
// (asked of the server at every change of the query) or the built-in slash
// commands. Only the answer to the latest query is shown; a failed call
// gives an empty list. Keeps the selected row.
class SuggestionModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    // "", "people", "documents", "channels" or "commands".
    Q_PROPERTY(QString kind READ kind NOTIFY queryChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    // Asks run (tests wait on this).
    Q_PROPERTY(int answered READ answered NOTIFY answeredChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, TypeRole, DetailRole, NotMemberRole, AgentRole, HeadingRole };

    struct Row
    {
        QString id;
        QString label;
        QString type;   // actor type, content type, channel type
        QString detail; // the command's description
        bool notMember = false;
        bool agent = false;
    };

    explicit SuggestionModel(QObject *parent = nullptr);
    ~SuggestionModel() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString kind() const { return m_kind; }
    QString query() const { return m_query; }
    int count() const { return int(m_rows.size()); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int answered() const { return m_answered; }
    const QList<Row> &rows() const { return m_rows; }

    // A new kind or query asks again at once; an empty kind ends the list.
    Q_INVOKABLE void setQuery(const QString &kind, const QString &query);
    // Moves with wrap-around.
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // The selected row as {id, label, type}; empty without rows.
    Q_INVOKABLE QVariantMap current() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void channelIdChanged();
    void queryChanged();
    void countChanged();
    void currentIndexChanged();
    void answeredChanged();

private:
    void setRows(QList<Row> rows);
    QCoro::Task<> ask(quint64 generation, QString kind, QString channelId, QString query);

    QString m_channelId;
    QString m_kind;
    QString m_query;
    QList<Row> m_rows;
    int m_current = 0;
    int m_firstNotMember = -1;
    quint64 m_generation = 0;
    int m_answered = 0;
};
