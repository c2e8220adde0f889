/*
 * Pure functions over Geometry and State, where y grows downwards and the end is the contentY that
 * brings the last row to the bottom of the view. The other geometry tests build on endY, and the
 * state tests decide without changing anything.
 */
#include "ListPositionRules.h"

#include <algorithm>
#include <cmath>

namespace ListPositionRules {

qreal endY(const Geometry &g)
{
    // Rows 300 high in a view of 500, with a top margin of 200, give -200 on both sides, so top
    // and end coincide.
    return std::max(g.originY - g.topMargin, g.originY + g.contentHeight - g.height);
}

qreal distanceToEnd(const Geometry &g)
{
    return endY(g) - g.contentY;
}

bool ownMoveAtEnd(qreal contentY, qreal lastEndY)
{
    return lastEndY - contentY < BottomReach;
}

bool atBottom(const Geometry &g)
{
    return distanceToEnd(g) < BottomReach;
}

qreal topMarginFor(qreal viewHeight, qreal contentHeight)
{
    return std::max<qreal>(0, viewHeight - contentHeight);
}

qreal scrolledBy(const Geometry &g, qreal dy)
{
    const qreal top = g.originY - g.topMargin;
    return std::max(top, std::min(endY(g), g.contentY + dy));
}

bool loadAreaShows(qreal areaTop, qreal areaHeight, const Geometry &g)
{
    if (areaHeight <= 0)
        return false;
    const qreal bottom = areaTop + areaHeight;
    // Negative when the area lies wholly outside the view, which fails the test below.
    const qreal visible = std::min(bottom, g.contentY + g.height) - std::max(areaTop, g.contentY);
    return visible >= LoadAreaShare * areaHeight;
}

Settle settle(const State &s, bool busy)
{
    if (!s.positioned || busy)
        return Settle::Wait;
    // Tested before the marker, so following the end wins when both flags are set.
    if (s.stick)
        return Settle::KeepEnd;
    if (s.holdingMarker)
        return Settle::KeepMarker;
    return Settle::Measure;
}

bool followsNewRows(const State &s, int rowsBefore, int rowsNow)
{
    return rowsNow > rowsBefore && s.positioned && (s.stick || (s.holdingMarker && s.atBottom));
}

bool keepsTopRow(const State &s, int firstRow, int rowsBefore, bool keepingAlready)
{
    return s.positioned && !s.stick && firstRow == 0 && rowsBefore > 0 && !keepingAlready;
}

bool firstReach(const State &s, bool bottom)
{
    return bottom && s.positioned && !s.reachedBottom;
}

bool mayAskOlder(bool hasMore, bool loadingMore, int rows, bool keepingTopRow)
{
    return hasMore && !loadingMore && rows > 0 && !keepingTopRow;
}

} // namespace ListPositionRules
