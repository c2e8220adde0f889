#pragma once

#include "ListPositionRules.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QTimer>

// Keeps a message list's place: follows the end while it holds it (rows that
// change height never push the newest rows out of view), opens at the unread
// marker and holds it at the top until the person scrolls, keeps the top row
// where it was when older rows arrive above it, and asks for the older page
// while the load area shows. Attached to a ListView (`view`) over any model
// whose rows carry an id (`idRole`, also a property of each delegate).
//
// A move of the view that is not its own (wheel, drag, scroll bar, keys
// setting contentY) is the person's and decides whether it follows the end.
// The decisions are ListPositionRules; this object holds the state and moves
// the view, each step after the current event as the view lays out between.
class ListPosition : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString idRole READ idRole WRITE setIdRole NOTIFY idRoleChanged)
    // The source has its rows (a list rebuilt for a new channel exists before
    // that channel starts loading): the first position waits for it.
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    // The row the first position puts at the top (empty: open at the end).
    Q_PROPERTY(QString markerId READ markerId WRITE setMarkerId NOTIFY markerIdChanged)
    Q_PROPERTY(bool hasMore READ hasMore WRITE setHasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore WRITE setLoadingMore NOTIFY loadingMoreChanged)
    // The person holds the view (its scroll bar pressed): nothing is settled.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    // Scrolls to the end smoothly (off under reduced motion).
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    // Until its first position the view should lay out no rows: rows built
    // at the top of a long list would be thrown away at once for the newest.
    Q_PROPERTY(bool placed READ placed NOTIFY placedChanged)
    Q_PROPERTY(bool positioned READ positioned NOTIFY positionedChanged)
    Q_PROPERTY(bool stick READ stick NOTIFY stickChanged)
    Q_PROPERTY(bool holdingMarker READ holdingMarker NOTIFY holdingMarkerChanged)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY atBottomChanged)
public:
    // ListView.Beginning
    static constexpr int PositionBeginning = 0;
    static constexpr int FollowMs = 200;

    explicit ListPosition(QObject *parent = nullptr);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QAbstractItemModel *model() const { return m_model; }
    void setModel(QAbstractItemModel *model);
    QString idRole() const { return m_idRole; }
    void setIdRole(const QString &role);
    bool ready() const { return m_ready; }
    void setReady(bool ready);
    QString markerId() const { return m_markerId; }
    void setMarkerId(const QString &id);
    bool hasMore() const { return m_hasMore; }
    void setHasMore(bool v);
    bool loadingMore() const { return m_loadingMore; }
    void setLoadingMore(bool v);
    bool held() const { return m_held; }
    void setHeld(bool v);
    bool animated() const { return m_animated; }
    void setAnimated(bool v);
    bool placed() const { return m_placed; }
    bool positioned() const { return m_state.positioned; }
    bool stick() const { return m_state.stick; }
    bool holdingMarker() const { return m_state.holdingMarker; }
    bool atBottom() const { return m_state.atBottom; }

    Q_INVOKABLE qreal endY() const;
    Q_INVOKABLE qreal distanceToEnd() const;
    // Following the end: the view put exactly at it, from either side.
    Q_INVOKABLE void keepAtEnd();
    // To the end (smoothly when animated), following it from there.
    Q_INVOKABLE void scrollToEnd();
    // The person's step (keys): kept between the top and the end; a step up
    // from the end stays where it is put rather than snapping back.
    Q_INVOKABLE void scrollBy(qreal dy);
    // Another list in the same view (another channel): placed afresh.
    Q_INVOKABLE void reset();
    // Puts a row at the top and holds it there as it holds the marker; false
    // when the row is not in the list.
    Q_INVOKABLE bool holdAt(const QString &id);
    // Row of an id in the model, -1 when none.
    Q_INVOKABLE int rowOf(const QString &id) const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void viewChanged();
    void modelChanged();
    void idRoleChanged();
    void readyChanged();
    void markerIdChanged();
    void hasMoreChanged();
    void loadingMoreChanged();
    void heldChanged();
    void animatedChanged();
    void placedChanged();
    void positionedChanged();
    void stickChanged();
    void holdingMarkerChanged();
    void atBottomChanged();
    // After every measure of the bottom, changed or not.
    void reported(bool atBottom);
    // The bottom reached for the first time since the list was placed.
    void reachedBottom();
    // The older page is wanted.
    void loadOlder();

private Q_SLOTS:
    void viewMoved();
    void contentResized();
    void viewResized();
    void movementEnded();
    void rowsAboutToArrive(const QModelIndex &parent, int first, int last);
    void rowsCounted();

private:
    enum Step { PositionFirst, Settle, KeepAnchor, WatchLoadArea, ScrollToEnd, PlaceShortHistory };
    void later(Step step);
    void runSteps();
    void positionFirst();
    void settle();
    void keepAnchor();
    void watchLoadArea();
    void placeShortHistory();
    void report(bool bottom, bool keepStick = false);
    void measureBottom();
    ListPositionRules::Geometry geometry() const;
    bool following() const { return m_follow.state() == QAbstractAnimation::Running; }
    bool viewMoving() const;
    // Moves of our own, told apart from the person's.
    template<typename F> void moveView(F &&move)
    {
        const bool was = m_positioning;
        m_positioning = true;
        move();
        m_positioning = was;
    }
    void positionAtIndex(int row);
    void positionAtEnd();
    void setContentY(qreal y);
    void setStick(bool v);
    void setHoldMarker(const QString &id);
    void setAtBottom(bool v);
    void setPositioned(bool v);
    void setPlaced(bool v);
    void findIdRole();

    QPointer<QQuickItem> m_view;
    QPointer<QAbstractItemModel> m_model;
    QString m_idRole = QStringLiteral("messageId");
    int m_idRoleNumber = -1;
    bool m_ready = false;
    QString m_markerId;
    bool m_hasMore = false;
    bool m_loadingMore = false;
    bool m_held = false;
    bool m_animated = true;
    bool m_placed = false;
    bool m_complete = false;
    ListPositionRules::State m_state;
    QString m_holdMarker;
    bool m_positioning = false;
    int m_rows = 0;
    mutable int m_rowHint = -1;
    // The row at the top of the view and its place, while rows are put above it.
    QString m_anchorId;
    qreal m_anchorOffset = 0;
    // The end as it stood at the last report.
    qreal m_reportedEndY = 0;
    QPropertyAnimation m_follow;
    QList<Step> m_steps;
    QTimer m_stepTimer;
};
