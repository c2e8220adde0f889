/*
 * Keeps a list view where it belongs while rows arrive and change size: at the end, at a held
 * marker row, or where the person scrolled to. Signals from the view and the model mostly queue a
 * step through later(), and runSteps() carries the steps out once control is back in the event
 * loop, so a burst of signals leads to one pass. The stick and holdingMarker flags in m_state
 * record what the list holds, and settle() restores it after each change. The first position waits
 * for a view, for readiness and, on most paths, for component completion.
 */
#include "ListPosition.h"

#include <QEasingCurve>
#include <QMetaObject>
#include <cmath>
#include <utility>

using namespace ListPositionRules;

ListPosition::ListPosition(QObject *parent) : QObject(parent)
{
    // One animation serves every smooth scroll to the end: setView() gives it its target,
    // scrollToEnd() its start and end values.
    m_follow.setPropertyName("contentY");
    m_follow.setDuration(FollowMs);
    m_follow.setEasingCurve(QEasingCurve::OutCubic);
    // Aimed at the end as measured when it started: settled at the real end after.
    connect(&m_follow, &QPropertyAnimation::finished, this, [this] { later(Settle); });
    // Single shot at interval 0: it fires once, after the signals now being handled are done.
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &ListPosition::runSteps);
}

void ListPosition::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    // Stopped before the target changes, because a running QPropertyAnimation refuses a new
    // target.
    m_follow.stop();
    m_view = view;
    m_follow.setTargetObject(view);
    if (m_view) {
        // Connected by name, since QQuickItem itself declares no contentY or originY; the
        // receiving methods must therefore remain slots.
        connect(m_view, SIGNAL(contentYChanged()), this, SLOT(viewMoved()));
        connect(m_view, SIGNAL(contentHeightChanged()), this, SLOT(contentResized()));
        connect(m_view, SIGNAL(originYChanged()), this, SLOT(contentResized()));
        connect(m_view, SIGNAL(heightChanged()), this, SLOT(viewResized()));
        connect(m_view, SIGNAL(movementEnded()), this, SLOT(movementEnded()));
    }
    Q_EMIT viewChanged();
    // Harmless for a list already positioned: positionFirst() returns at once until reset() is
    // called.
    if (m_complete && m_ready)
        later(PositionFirst);
}

void ListPosition::setModel(QAbstractItemModel *model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        // The signal before the insertion is needed too: only then can the top row's old place
        // still be read.
        connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, &ListPosition::rowsAboutToArrive);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &ListPosition::rowsCounted);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ListPosition::rowsCounted);
        connect(m_model, &QAbstractItemModel::modelReset, this, &ListPosition::rowsCounted);
        connect(m_model, &QAbstractItemModel::layoutChanged, this, &ListPosition::rowsCounted);
    }
    // Counted here so that rowsCounted() has a correct earlier number to compare with on the first
    // change.
    m_rows = m_model ? m_model->rowCount() : 0;
    findIdRole();
    Q_EMIT modelChanged();
}

void ListPosition::setIdRole(const QString &role)
{
    if (role == m_idRole)
        return;
    m_idRole = role;
    findIdRole();
    Q_EMIT idRoleChanged();
}

void ListPosition::findIdRole()
{
    // -1 means the model has no such role; rowOf() then finds no row.
    m_idRoleNumber = -1;
    if (!m_model)
        return;
    const QByteArray name = m_idRole.toUtf8();
    const QHash<int, QByteArray> roles = m_model->roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        if (it.value() == name)
            m_idRoleNumber = it.key();
}

void ListPosition::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged();
    if (m_ready && m_complete)
        later(PositionFirst);
}

void ListPosition::setMarkerId(const QString &id)
{
    if (id == m_markerId)
        return;
    // Read when the first position is taken; a later change does not move a marker already held.
    m_markerId = id;
    Q_EMIT markerIdChanged();
}

void ListPosition::setHasMore(bool v)
{
    if (v == m_hasMore)
        return;
    m_hasMore = v;
    Q_EMIT hasMoreChanged();
}

void ListPosition::setLoadingMore(bool v)
{
    if (v == m_loadingMore)
        return;
    m_loadingMore = v;
    Q_EMIT loadingMoreChanged();
    // Another page only while the person keeps the load area in view.
    if (!m_loadingMore && !m_state.stick && !m_state.holdingMarker)
        later(WatchLoadArea);
}

void ListPosition::setHeld(bool v)
{
    if (v == m_held)
        return;
    m_held = v;
    Q_EMIT heldChanged();
    // settle() does nothing while the list is held, so the missed pass is made up for on release.
    if (!m_held)
        later(Settle);
}

void ListPosition::setAnimated(bool v)
{
    if (v == m_animated)
        return;
    m_animated = v;
    Q_EMIT animatedChanged();
}

void ListPosition::componentComplete()
{
    m_complete = true;
    if (m_ready)
        later(PositionFirst);
}

// ---- geometry ------------------------------------------------------------------

Geometry ListPosition::geometry() const
{
    Geometry g;
    if (!m_view)
        return g;
    g.contentY = m_view->property("contentY").toReal();
    g.originY = m_view->property("originY").toReal();
    g.contentHeight = m_view->property("contentHeight").toReal();
    g.height = m_view->height();
    g.topMargin = m_view->property("topMargin").toReal();
    return g;
}

bool ListPosition::viewMoving() const
{
    return m_view && m_view->property("moving").toBool();
}

qreal ListPosition::endY() const
{
    return ListPositionRules::endY(geometry());
}

qreal ListPosition::distanceToEnd() const
{
    return ListPositionRules::distanceToEnd(geometry());
}

int ListPosition::rowOf(const QString &id) const
{
    if (!m_model || m_idRoleNumber < 0 || id.isEmpty())
        return -1;
    const auto idAt = [this](int row) { return m_model->data(m_model->index(row, 0), m_idRoleNumber).toString(); };
    // The row held (the marker) is asked for again after every change of size:
    // where it was found last answers without a walk through every row.
    const int rows = m_model->rowCount();
    // The id is compared again, so a hint left behind by inserted or removed rows is not trusted.
    if (m_rowHint >= 0 && m_rowHint < rows && idAt(m_rowHint) == id)
        return m_rowHint;
    for (int i = rows - 1; i >= 0; --i) {
        if (idAt(i) == id) {
            m_rowHint = i;
            return i;
        }
    }
    return -1;
}

void ListPosition::positionAtIndex(int row)
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, PositionBeginning));
}

void ListPosition::positionAtEnd()
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "positionViewAtEnd");
}

void ListPosition::setContentY(qreal y)
{
    if (m_view)
        m_view->setProperty("contentY", y);
}

// ---- state ---------------------------------------------------------------------

void ListPosition::setStick(bool v)
{
    if (v == m_state.stick)
        return;
    m_state.stick = v;
    Q_EMIT stickChanged();
}

void ListPosition::setHoldMarker(const QString &id)
{
    // The id is taken even when holding was already on, so moving from one marker to another works
    // without a signal.
    m_holdMarker = id;
    const bool holding = !id.isEmpty();
    if (holding == m_state.holdingMarker)
        return;
    m_state.holdingMarker = holding;
    Q_EMIT holdingMarkerChanged();
}

void ListPosition::setAtBottom(bool v)
{
    if (v == m_state.atBottom)
        return;
    m_state.atBottom = v;
    Q_EMIT atBottomChanged();
}

void ListPosition::setPositioned(bool v)
{
    if (v == m_state.positioned)
        return;
    m_state.positioned = v;
    Q_EMIT positionedChanged();
}

void ListPosition::setPlaced(bool v)
{
    if (v == m_placed)
        return;
    m_placed = v;
    Q_EMIT placedChanged();
}

// Returns to the state before the first position, so reachedBottom can be signalled again. No step
// is queued: the next position comes from setReady() turning true, a new view or
// componentComplete().
void ListPosition::reset()
{
    m_follow.stop();
    setPositioned(false);
    setPlaced(false);
    m_state.reachedBottom = false;
    setStick(false);
    setHoldMarker({});
    m_anchorId.clear();
}

// ---- steps ---------------------------------------------------------------------

void ListPosition::later(Step step)
{
    // A step already waiting is not added again, and keeps its earlier place in the order.
    if (!m_steps.contains(step))
        m_steps.append(step);
    if (!m_stepTimer.isActive())
        m_stepTimer.start();
}

void ListPosition::runSteps()
{
    // The list is emptied before the steps run, so a step they queue, such as Settle from
    // positionFirst(), waits for the next round, when the view has had a chance to lay out.
    const QList<Step> steps = std::exchange(m_steps, {});
    for (Step step : steps) {
        switch (step) {
        case PositionFirst: positionFirst(); break;
        case Settle: settle(); break;
        case KeepAnchor: keepAnchor(); break;
        case WatchLoadArea: watchLoadArea(); break;
        case ScrollToEnd: scrollToEnd(); break;
        case PlaceShortHistory: placeShortHistory(); break;
        }
    }
}

// First position: the marker at the top, else the end; held while rows get
// their sizes, measured once they have.
void ListPosition::positionFirst()
{
    if (m_state.positioned || !m_ready || !m_view)
        return;
    setPlaced(true);
    const int row = rowOf(m_markerId);
    if (row >= 0) {
        setHoldMarker(m_markerId);
        moveView([&] { positionAtIndex(row); });
    } else {
        setStick(true);
        moveView([&] { positionAtEnd(); });
    }
    // Set only after the move: until then viewMoved() ignores changes of contentY and cannot take
    // this one for a scroll by the person.
    setPositioned(true);
    later(Settle);
}

bool ListPosition::holdAt(const QString &id)
{
    // An unknown id returns false before anything changes, so the list goes on holding what it
    // held.
    const int row = rowOf(id);
    if (row < 0 || !m_view)
        return false;
    m_follow.stop();
    setStick(false);
    setHoldMarker(id);
    moveView([&] { positionAtIndex(row); });
    later(Settle);
    return true;
}

void ListPosition::report(bool bottom, bool keepStick)
{
    // Remembered for viewMoved(), which compares the next position with it to tell the view's own
    // adjustment from a scroll.
    m_reportedEndY = endY();
    if (!keepStick)
        setStick(bottom);
    setAtBottom(bottom);
    const bool first = firstReach(m_state, bottom);
    // Marked before the signals go out, so a slot that leads back into this method already finds
    // it set.
    if (first)
        m_state.reachedBottom = true;
    Q_EMIT reported(bottom);
    if (first)
        Q_EMIT reachedBottom();
}

void ListPosition::measureBottom()
{
    report(ListPositionRules::atBottom(geometry()));
}

void ListPosition::keepAtEnd()
{
    // Within half a pixel the view counts as being at the end and is not moved again.
    if (std::abs(distanceToEnd()) > 0.5)
        moveView([&] { positionAtEnd(); });
    report(true);
}

// After the rows or the view changed size: keep what the list holds.
void ListPosition::settle()
{
    // Waiting loses nothing: the end of the animation, movementEnded() and setHeld(false) each
    // queue Settle again.
    switch (ListPositionRules::settle(m_state, following() || viewMoving() || m_held)) {
    case Settle::Wait:
        return;
    case Settle::KeepEnd:
        keepAtEnd();
        return;
    case Settle::KeepMarker: {
        // If the marker's row is gone the view stays put, but the bottom is still reported.
        const int row = rowOf(m_holdMarker);
        if (row >= 0)
            moveView([&] { positionAtIndex(row); });
        // A marker near the end counts as the bottom, but stays where it is:
        // snapping to the end would push it out of view.
        report(ListPositionRules::atBottom(geometry()), true);
        return;
    }
    case Settle::Measure:
        measureBottom();
        return;
    }
}

void ListPosition::scrollToEnd()
{
    m_follow.stop();
    setStick(true);
    setHoldMarker({});
    const qreal distance = distanceToEnd();
    // With animation off, or less than one pixel to go, the end is taken directly and reported at
    // once.
    if (!m_animated || std::abs(distance) < 1 || !m_view) {
        keepAtEnd();
        return;
    }
    m_follow.setStartValue(m_view->property("contentY").toReal());
    m_follow.setEndValue(endY());
    // While this runs viewMoved() stays out of the way, so stick survives the intermediate
    // positions; the finished signal then queues Settle.
    m_follow.start();
}

void ListPosition::scrollBy(qreal dy)
{
    m_follow.stop();
    setContentY(ListPositionRules::scrolledBy(geometry(), dy));
    // Done after the move, because viewMoved() may just have set stick again if the new place
    // still counts as the bottom. A small step up would otherwise be pulled back to the end.
    if (dy < 0)
        setStick(false);
}

// Once the view has laid the new rows out.
void ListPosition::keepAnchor()
{
    const int row = rowOf(m_anchorId);
    // Cleared before anything else: a remaining anchor id would count as an insertion still being
    // handled, here and in rowsAboutToArrive().
    m_anchorId.clear();
    if (row < 0)
        return;
    const qreal offset = m_anchorOffset;
    moveView([&] {
        positionAtIndex(row);
        // A row at y 120 with contentY 100 gave offset 20. If positioning now puts contentY at
        // 2120, taking off 20 gives 2100, and the row is again 20 below the top edge. originY is
        // the lower limit, so the view does not go above the content.
        const Geometry g = geometry();
        setContentY(std::max(g.originY, g.contentY - offset));
    });
    watchLoadArea();
}

void ListPosition::watchLoadArea()
{
    if (!m_view || !mayAskOlder(m_hasMore, m_loadingMore, m_rows, !m_anchorId.isEmpty()))
        return;
    // The load area is the view's header item; without one, no older page is asked for.
    auto *area = m_view->property("headerItem").value<QQuickItem *>();
    if (area && loadAreaShows(area->y(), area->height(), geometry()))
        Q_EMIT loadOlder();
}

void ListPosition::placeShortHistory()
{
    if (!m_view)
        return;
    const Geometry g = geometry();
    m_view->setProperty("topMargin", topMarginFor(g.height, g.contentHeight));
}

// ---- what the view and the model say ---------------------------------------------

void ListPosition::viewMoved()
{
    if (!m_state.positioned || m_positioning || following())
        return;
    // Following the end, the view's own fixup after a layout moves it too,
    // and the layout may move the end away in the same pass: that is no
    // scroll of the person's, so the view keeps following.
    if (m_state.stick && m_view && !viewMoving() && !m_held
        && ListPositionRules::ownMoveAtEnd(m_view->property("contentY").toReal(), m_reportedEndY)) {
        later(Settle);
        return;
    }
    // Any other move releases the marker, and measureBottom() then sets stick by whether the new
    // place counts as the bottom.
    setHoldMarker({});
    measureBottom();
    // Back within reach of the end: the newest row shown whole once the move is over.
    if (m_state.stick)
        later(Settle);
    watchLoadArea();
}

void ListPosition::contentResized()
{
    // Queued ahead of Settle so that, when both are new to the round, the top margin is set before
    // the position is measured.
    later(PlaceShortHistory);
    later(Settle);
}

void ListPosition::viewResized()
{
    later(PlaceShortHistory);
    later(Settle);
}

void ListPosition::movementEnded()
{
    later(Settle);
}

// An older page arrives above the view: the rows the person was reading stay
// where they were, rather than the view keeping to the top of the content and
// showing the load area again (which would ask for page after page).
void ListPosition::rowsAboutToArrive(const QModelIndex &parent, int first, int)
{
    if (parent.isValid() || !m_view || !keepsTopRow(m_state, first, m_rows, !m_anchorId.isEmpty()))
        return;
    const Geometry g = geometry();
    int row = -1;
    // Asks for the row at mid-width, one pixel below the top edge; indexAt gives -1 where no row
    // lies.
    QMetaObject::invokeMethod(m_view, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, m_view->width() / 2),
                              Q_ARG(qreal, g.contentY + 1));
    if (row < 0)
        row = 0; // the load area is at the top: the first row follows it
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(m_view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
    if (!item)
        return;
    // Kept by id, since the insertion shifts row numbers: with 50 rows added above, row 0 becomes
    // row 50. The id is read from the delegate, which must have a property named like the id role;
    // without it no anchor is set.
    m_anchorId = item->property(m_idRole.toUtf8().constData()).toString();
    if (m_anchorId.isEmpty())
        return;
    // Negative when the row is partly scrolled out above the top edge.
    m_anchorOffset = item->y() - g.contentY;
    later(KeepAnchor);
}

void ListPosition::rowsCounted()
{
    // m_rows still holds the count before this change; both counts are needed to tell whether rows
    // were added.
    const int before = m_rows;
    m_rows = m_model ? m_model->rowCount() : 0;
    if (followsNewRows(m_state, before, m_rows))
        later(ScrollToEnd);
}
