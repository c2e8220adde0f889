#include "models/ChannelListModel.h"
#include "models/MessageListModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {
using Row = QPair<QString, int>; // key, version
struct RowTraits {
    static QString key(const Row &r) { return r.first; }
    static bool same(const Row &a, const Row &b) { return a == b; }
};
class RowModel : public DiffListModel<Row, RowTraits> {
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_items.at(index.row()).first) : QVariant();
    }
    void show(const QList<Row> &next) { applyList(next); }
};

QList<Row> rows(const QString &keys)
{
    QList<Row> out;
    for (QChar c : keys)
        out << Row{QString(c.toLower()), c.isUpper() ? 1 : 0}; // upper case: a changed row
    return out;
}

// Counts what a model announced.
struct Announcements {
    QSignalSpy inserted, removed, moved, changed, reset;
    explicit Announcements(QAbstractItemModel *m)
        : inserted(m, &QAbstractItemModel::rowsInserted), removed(m, &QAbstractItemModel::rowsRemoved),
          moved(m, &QAbstractItemModel::rowsMoved), changed(m, &QAbstractItemModel::dataChanged),
          reset(m, &QAbstractItemModel::modelReset)
    {
    }
    QString summary() const
    {
        return QStringLiteral("i%1 r%2 m%3 c%4 z%5").arg(inserted.count()).arg(removed.count()).arg(moved.count())
            .arg(changed.count()).arg(reset.count());
    }
};

Message msg(const QString &id, int second, const QString &clientId = QString())
{
    QJsonObject o{{"id", id}, {"channelId", "c1"}, {"createdAt", QString("2026-01-01T10:00:%1Z").arg(second, 2, 10, QChar('0'))}};
    if (!clientId.isEmpty())
        o.insert("clientId", clientId);
    return Message::fromJson(o);
}
QStringList modelIds(const QAbstractItemModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.index(i, 0).data(MessageListModel::IdRole).toString();
    return out;
}
QStringList storeIds(const MessageList &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m->id;
    return out;
}
} // namespace

class TestModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void diff_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("announced");
        QTest::newRow("append") << "abc" << "abcd" << "i1 r0 m0 c0 z0";
        QTest::newRow("prepend page") << "cd" << "abcd" << "i1 r0 m0 c0 z0";
        QTest::newRow("insert middle") << "abd" << "abcd" << "i1 r0 m0 c0 z0";
        QTest::newRow("remove") << "abcd" << "abd" << "i0 r1 m0 c0 z0";
        QTest::newRow("change one") << "abcd" << "abCd" << "i0 r0 m0 c1 z0";
        QTest::newRow("move up") << "abcd" << "dabc" << "i0 r0 m1 c0 z0";
        QTest::newRow("swap and change") << "abcd" << "aCbd" << "i0 r0 m1 c1 z0";
        QTest::newRow("replace pending") << "abtc" << "abxc" << "i1 r1 m0 c0 z0";
        QTest::newRow("window slides") << "abcdef" << "defgh" << "i1 r1 m0 c0 z0";
        QTest::newRow("everything new") << "abc" << "xyz" << "i1 r1 m0 c0 z0";
        QTest::newRow("empty") << "abc" << "" << "i0 r1 m0 c0 z0";
        QTest::newRow("nothing") << "abc" << "abc" << "i0 r0 m0 c0 z0";
    }
    void diff()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, announced);
        RowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.show(rows(from));
        Announcements a(&model);
        model.show(rows(to));
        QCOMPARE(model.items(), rows(to));
        QCOMPARE(a.summary(), announced);
    }

    void messageModelFollowsStore()
    {
        ChatStore store;
        store.setMessages("c1", {msg("a", 1), msg("b", 2), msg("c", 3)});
        MessageListModel model(&store, "c1");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Announcements a(&model);

        store.addMessage("c1", msg("d", 4));
        QCOMPARE(a.inserted.last().at(1).toInt(), 3);
        store.addMessage("c1", msg("late", 0)); // history
        QCOMPARE(a.inserted.last().at(1).toInt(), 0);
        store.prependMessages("c1", {msg("o1", 0), msg("o2", 0)});
        QCOMPARE(a.inserted.last().at(1).toInt(), 0);
        QCOMPARE(a.inserted.last().at(2).toInt(), 1);
        store.updateMessage("c1", "b", Message::fromJson(QJsonObject{{"content", "edited"}}));
        QCOMPARE(a.changed.count(), 1);
        QCOMPARE(model.index(a.changed.last().at(0).toModelIndex().row()).data(MessageListModel::ContentRole).toString(),
                 QStringLiteral("edited"));
        store.addMessage("c2", msg("elsewhere", 9));
        QCOMPARE(a.inserted.count(), 3);

        // The server copy of a pending send replaces it at its own place.
        Message temp = msg("temp-1", 9, "k1");
        store.addMessage("c1", temp);
        store.addMessage("c1", msg("s1", 5, "k1"));
        QCOMPARE(modelIds(model), storeIds(store.messages("c1")));
        // A refresh that keeps the latest page.
        store.setMessages("c1", {msg("c", 3), msg("d", 4), msg("s1", 5), msg("e", 6)});
        QCOMPARE(modelIds(model), (QStringList{"c", "d", "s1", "e"}));
        QCOMPARE(a.reset.count(), 0);
    }

    void randomOperations()
    {
        ChatStore store;
        MessageListModel model(&store, "c1");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Announcements a(&model);
        QRandomGenerator rng(42);
        int next = 0;
        for (int step = 0; step < 400; ++step) {
            const MessageList held = store.messages("c1");
            switch (rng.bounded(6)) {
            case 0:
            case 1:
                store.addMessage("c1", msg(QString::number(next++), rng.bounded(60), rng.bounded(4) == 0 ? QString("k%1").arg(rng.bounded(5)) : QString()));
                break;
            case 2:
                store.prependMessages("c1", {msg(QString::number(next++), 0), msg(QString::number(next++), 0)});
                break;
            case 3:
                if (!held.isEmpty())
                    store.updateMessage("c1", held.at(rng.bounded(int(held.size())))->id,
                                        Message::fromJson(QJsonObject{{"content", QString::number(step)}}));
                break;
            case 4:
                if (!held.isEmpty())
                    store.removeMessage("c1", held.at(rng.bounded(int(held.size())))->id);
                break;
            case 5: {
                MessageList kept;
                for (const auto &m : held)
                    if (rng.bounded(5) != 0)
                        kept << m;
                store.setMessageList("c1", kept);
                break;
            }
            }
            QCOMPARE(modelIds(model), storeIds(store.messages("c1")));
        }
        QCOMPARE(a.reset.count(), 0);
    }

    void channelModel()
    {
        ChatStore store;
        const auto chan = [](const QString &id, const QString &name) {
            return Channel::fromJson(QJsonObject{{"id", id}, {"name", name}});
        };
        store.setChannels({chan("a", "A"), chan("b", "B"), chan("c", "C")});
        ChannelListModel model(&store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Announcements a(&model);
        store.addChannel(chan("d", "D"));
        QCOMPARE(a.inserted.last().at(1).toInt(), 0);
        store.updateChannel("b", Channel::fromJson(QJsonObject{{"name", "B2"}}));
        QCOMPARE(model.index(model.indexOfChannel("b")).data(ChannelListModel::NameRole).toString(), QStringLiteral("B2"));
        store.setUnreadCount("c", 3);
        QCOMPARE(a.changed.last().at(0).toModelIndex().row(), model.indexOfChannel("c"));
        QCOMPARE(model.index(model.indexOfChannel("c")).data(ChannelListModel::UnreadCountRole).toInt(), 3);
        store.removeChannel("a");
        store.setChannels({chan("c", "C"), chan("d", "D"), chan("b", "B2")});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0).data(ChannelListModel::IdRole).toString(), QStringLiteral("c"));
        QCOMPARE(a.reset.count(), 0);
    }
};

QTEST_MAIN(TestModels)
#include "tst_models.moc"
