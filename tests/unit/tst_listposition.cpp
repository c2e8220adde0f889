// Where the message list stands: the rules (end, bottom, load area, what to do
// after a change) as tables, and ListPosition carrying them out on a real
// ListView: opening at the end or at the marker, following the end, the
// person's scroll ending it, and older rows put above keeping the top row.
#include "ListPosition.h"
#include "ListPositionRules.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace ListPositionRules;
using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(ListPositionRules::Geometry)
Q_DECLARE_METATYPE(ListPositionRules::State)
Q_DECLARE_METATYPE(ListPositionRules::Settle)

namespace {

Geometry at(qreal contentY, qreal contentHeight, qreal height = 600, qreal originY = 0, qreal topMargin = 0)
{
    return Geometry{contentY, originY, contentHeight, height, topMargin};
}

State state(bool positioned, bool stick, bool marker, bool atBottom = false, bool reached = false)
{
    return State{positioned, stick, marker, atBottom, reached};
}

// Rows of 40 px with an id each, in a 600 x 400 view with a 40 px load area.
const char *listQml = R"(import QtQuick
ListView {
    width: 600; height: 400
    header: Item { width: 600; height: 40 }
    delegate: Item {
        required property string messageId
        required property int rowHeight
        width: 600; height: rowHeight
    }
})";

struct ViewFixture {
    QQmlEngine engine;
    QQuickWindow window;
    QStandardItemModel model;
    std::unique_ptr<QQuickItem> view;
    ListPosition position;
    int next = 0;

    explicit ViewFixture(int rows)
    {
        model.setItemRoleNames({{Qt::UserRole + 1, "messageId"}, {Qt::UserRole + 2, "rowHeight"}});
        for (int i = 0; i < rows; ++i)
            model.appendRow(row());
        QQmlComponent component(&engine);
        component.setData(listQml, QUrl(u"qrc:/ListPositionTest.qml"_s));
        view.reset(qobject_cast<QQuickItem *>(component.create()));
        Q_ASSERT(view);
        view->setProperty("model", QVariant::fromValue<QObject *>(&model));
        view->setParentItem(window.contentItem());
        window.resize(600, 400);
        window.show();
        position.setView(view.get());
        position.setModel(&model);
    }
    QStandardItem *row(int height = 40)
    {
        auto *item = new QStandardItem;
        item->setData(u"r%1"_s.arg(next++), Qt::UserRole + 1);
        item->setData(height, Qt::UserRole + 2);
        return item;
    }
    bool open(const QString &marker = {})
    {
        position.setMarkerId(marker);
        position.componentComplete();
        position.setReady(true);
        return QTest::qWaitForWindowExposed(&window) && QTest::qWaitFor([&] { return position.positioned(); });
    }
    qreal contentY() const { return view->property("contentY").toReal(); }
    // Where row `id` stands in the view (its top, from the view's top); NaN when not built.
    qreal placeOf(const QString &id) const
    {
        for (QQuickItem *child : view->property("contentItem").value<QQuickItem *>()->childItems())
            if (child->isVisible() && child->property("messageId").toString() == id)
                return child->y() - contentY();
        return qQNaN();
    }
    void settle() { QTest::qWait(50); }
};

} // namespace

class TestListPosition : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometry_data()
    {
        QTest::addColumn<Geometry>("g");
        QTest::addColumn<qreal>("end");
        QTest::addColumn<qreal>("distance");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("at the end") << at(1400, 2000) << 1400.0 << 0.0 << true;
        QTest::newRow("49 px above the end") << at(1351, 2000) << 1400.0 << 49.0 << true;
        QTest::newRow("50 px above the end") << at(1350, 2000) << 1400.0 << 50.0 << false;
        QTest::newRow("past the end: blank space under the rows") << at(1500, 2000) << 1400.0 << -100.0 << true;
        QTest::newRow("rows measured above the origin") << at(1100, 2000, 600, -300) << 1100.0 << 0.0 << true;
        QTest::newRow("short history sits at the bottom") << at(-400, 200, 600, 0, 400) << -400.0 << 0.0 << true;
    }
    void geometry()
    {
        QFETCH(Geometry, g);
        QFETCH(qreal, end);
        QFETCH(qreal, distance);
        QFETCH(bool, bottom);
        QCOMPARE(endY(g), end);
        QCOMPARE(distanceToEnd(g), distance);
        QCOMPARE(atBottom(g), bottom);
    }

    // Following the end, a move nobody asked for is the view's own fixup as
    // long as it stays within reach of the end last seen, even when the same
    // layout pushed the end itself away (the list then stopped following it
    // for good, a few hundred pixels short); the person's scroll leaves it.
    void ownMoveAtEnd_data()
    {
        QTest::addColumn<qreal>("contentY");
        QTest::addColumn<qreal>("lastEnd");
        QTest::addColumn<bool>("own");
        QTest::newRow("fixup pulls the view up 34 px") << 6269.0 << 6303.0 << true;
        QTest::newRow("past the end last seen") << 6320.0 << 6303.0 << true;
        QTest::newRow("scrolled up 50 px") << 6253.0 << 6303.0 << false;
        QTest::newRow("a page up") << 5700.0 << 6303.0 << false;
    }
    void ownMoveAtEnd()
    {
        QFETCH(qreal, contentY);
        QFETCH(qreal, lastEnd);
        QFETCH(bool, own);
        QCOMPARE(ListPositionRules::ownMoveAtEnd(contentY, lastEnd), own);
    }

    void steps()
    {
        // Keys step within the top (with the short-history margin) and the end.
        QCOMPARE(scrolledBy(at(100, 2000), -300), 0.0);
        QCOMPARE(scrolledBy(at(-100, 200, 600, 0, 400), -300), -400.0);
        QCOMPARE(scrolledBy(at(1300, 2000), 300), 1400.0);
        QCOMPARE(scrolledBy(at(500, 2000), 40), 540.0);
        QCOMPARE(topMarginFor(600, 200), 400.0);
        QCOMPARE(topMarginFor(600, 2000), 0.0);
    }

    void loadArea_data()
    {
        QTest::addColumn<qreal>("contentY");
        QTest::addColumn<bool>("shows");
        // A 40 px load area at the top of the content, a 600 px view.
        QTest::newRow("all of it") << 0.0 << true;
        QTest::newRow("its last 10%") << 36.0 << true;
        QTest::newRow("less than 10%") << 37.0 << false;
        QTest::newRow("far below it") << 800.0 << false;
    }
    void loadArea()
    {
        QFETCH(qreal, contentY);
        QFETCH(bool, shows);
        QCOMPARE(loadAreaShows(0, 40, at(contentY, 4000)), shows);
        QVERIFY(!loadAreaShows(0, 0, at(0, 4000))); // no load area
    }

    void settleDecision_data()
    {
        QTest::addColumn<State>("s");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<Settle>("decision");
        QTest::newRow("not placed yet") << state(false, true, false) << false << Settle::Wait;
        QTest::newRow("moving, following or held") << state(true, true, false) << true << Settle::Wait;
        QTest::newRow("follows the end") << state(true, true, false) << false << Settle::KeepEnd;
        QTest::newRow("the end wins over the marker") << state(true, true, true) << false << Settle::KeepEnd;
        QTest::newRow("holds the marker") << state(true, false, true) << false << Settle::KeepMarker;
        QTest::newRow("scrolled up: measures only") << state(true, false, false) << false << Settle::Measure;
    }
    void settleDecision()
    {
        QFETCH(State, s);
        QFETCH(bool, busy);
        QFETCH(Settle, decision);
        QCOMPARE(settle(s, busy), decision);
    }

    void rowsArriving_data()
    {
        QTest::addColumn<State>("s");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<bool>("follows");
        QTest::addColumn<bool>("keepsTop");
        // 20 rows shown; one more arrives at firstRow.
        QTest::newRow("at the end, a new row") << state(true, true, false, true) << 20 << true << false;
        QTest::newRow("at the end, an older page") << state(true, true, false, true) << 0 << true << false;
        QTest::newRow("scrolled up, a new row") << state(true, false, false) << 20 << false << false;
        QTest::newRow("scrolled up, an older page") << state(true, false, false) << 0 << false << true;
        QTest::newRow("marker held, end in reach") << state(true, false, true, true) << 20 << true << false;
        QTest::newRow("marker held, end far") << state(true, false, true, false) << 20 << false << false;
        QTest::newRow("not placed yet") << state(false, false, false) << 0 << false << false;
    }
    void rowsArriving()
    {
        QFETCH(State, s);
        QFETCH(int, firstRow);
        QFETCH(bool, follows);
        QFETCH(bool, keepsTop);
        QCOMPARE(followsNewRows(s, 20, 21), follows);
        QCOMPARE(keepsTopRow(s, firstRow, 20, false), keepsTop);
        QVERIFY(!followsNewRows(s, 20, 19)); // rows that leave are not followed
        QVERIFY(!keepsTopRow(s, firstRow, 20, true)); // one anchor at a time
        QVERIFY(!keepsTopRow(s, firstRow, 0, false)); // nothing to keep in an empty list
    }

    void bottomAndOlderPage()
    {
        QVERIFY(firstReach(state(true, false, false), true));
        QVERIFY(!firstReach(state(true, false, false, true, true), true)); // once only
        QVERIFY(!firstReach(state(false, false, false), true));            // before the first position
        QVERIFY(!firstReach(state(true, false, false), false));
        QVERIFY(mayAskOlder(true, false, 20, false));
        QVERIFY(!mayAskOlder(false, false, 20, false));
        QVERIFY(!mayAskOlder(true, true, 20, false));
        QVERIFY(!mayAskOlder(true, false, 0, false));
        QVERIFY(!mayAskOlder(true, false, 20, true)); // the top row is being kept
    }

    // Opened at the end it follows new rows and rows that grow; the person's
    // scroll up ends that, and rows arriving then leave the view alone; the
    // bottom reached tells it once.
    void followsTheEndUntilThePersonScrolls()
    {
        ViewFixture f(40);
        QSignalSpy reached(&f.position, &ListPosition::reachedBottom);
        QVERIFY(f.open());
        QVERIFY(f.position.stick());
        QTRY_VERIFY(std::abs(f.position.distanceToEnd()) <= 0.5);
        QTRY_COMPARE(reached.count(), 1);

        f.model.appendRow(f.row(120));
        QTRY_VERIFY(!qIsNaN(f.placeOf(u"r40"_s)));
        QTRY_VERIFY(std::abs(f.position.distanceToEnd()) <= 0.5);
        f.model.item(40)->setData(300, Qt::UserRole + 2); // the row grows (a picture came)
        QTRY_VERIFY(std::abs(f.position.distanceToEnd()) <= 0.5);

        f.view->setProperty("contentY", f.contentY() - 400); // the person's
        QVERIFY(!f.position.stick());
        QVERIFY(!f.position.atBottom());
        const qreal y = f.contentY();
        f.model.appendRow(f.row());
        f.settle();
        QCOMPARE(f.contentY(), y);

        f.position.scrollToEnd();
        QTRY_VERIFY(f.position.atBottom() && std::abs(f.position.distanceToEnd()) <= 0.5);
        QCOMPARE(reached.count(), 1);
    }

    // Opened at the marker: that row at the top and held there, also while a
    // row above it grows; older rows put above the top of the content keep
    // the row that was first where it was.
    void holdsTheMarkerAndKeepsTheTopRow()
    {
        ViewFixture f(60);
        QVERIFY(f.open(u"r20"_s));
        QVERIFY(f.position.holdingMarker());
        QVERIFY(!f.position.stick());
        QTRY_COMPARE(f.placeOf(u"r20"_s), 0.0);
        f.model.item(10)->setData(200, Qt::UserRole + 2); // a row above grows
        QTRY_COMPARE(f.placeOf(u"r20"_s), 0.0);

        // The person scrolls to the top, where the load area shows.
        f.view->setProperty("contentY", f.view->property("originY").toReal());
        QVERIFY(!f.position.holdingMarker());
        f.settle();
        const qreal before = f.placeOf(u"r0"_s);
        QCOMPARE(before, 40.0);
        QList<QStandardItem *> older;
        for (int i = 0; i < 5; ++i)
            older << f.row();
        for (int i = 0; i < 5; ++i)
            f.model.insertRow(0, older.at(i));
        f.settle();
        QTRY_COMPARE(f.placeOf(u"r0"_s), before);
    }
};

QTEST_MAIN(TestListPosition)

#include "tst_listposition.moc"
