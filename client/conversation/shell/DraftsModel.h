#pragma once

#include "models/DiffListModel.h"

#include <QPointer>
#include <QQmlEngine>

class ChatStore;

struct DraftRow {
    QString key;
    QString channelId;
    QString name;
    QString channelType; // empty when the channel is not in the store
    QString text;
    bool operator==(const DraftRow &) const = default;
};

struct DraftRowTraits {
    static QString key(const DraftRow &r) { return r.key; }
    static bool same(const DraftRow &a, const DraftRow &b) { return a == b; }
};

// The drafts page's rows: every stored draft whose key names a channel.
class DraftsModel : public DiffListModel<DraftRow, DraftRowTraits> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the shell")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { KeyRole = Qt::UserRole + 1, ChannelIdRole, NameRole, IconRole, IconToneRole, TextRole };

    explicit DraftsModel(QObject *parent = nullptr);
    void setStore(ChatStore *store);
    int count() const { return int(m_items.size()); }

    // Drops the draft from storage and store.
    Q_INVOKABLE void remove(const QString &key);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void refresh();
    QPointer<ChatStore> m_store;
};
