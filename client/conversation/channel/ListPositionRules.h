#pragma once

#include <QtGlobal>

// Where a message list stands and what it does next, as plain decisions over
// its geometry and its state (ListPosition carries them out on a view).
namespace ListPositionRules {

// "At bottom": the end of the content is less than this below the view.
constexpr qreal BottomReach = 50;
// The older page is asked for while this share of the load area shows.
constexpr qreal LoadAreaShare = 0.1;

// A vertical list view's numbers, as a Flickable gives them.
struct Geometry {
    qreal contentY = 0;
    qreal originY = 0;
    qreal contentHeight = 0;
    qreal height = 0;
    qreal topMargin = 0;
};

// Where the view stands at its end: the last row's bottom at the view's
// bottom, or the top for a history shorter than the view. While most rows are
// not built the content's height is an estimate, so an end aimed at earlier
// can lie past the real one.
qreal endY(const Geometry &g);
// Below zero the view is past the end and shows blank space.
qreal distanceToEnd(const Geometry &g);
bool atBottom(const Geometry &g);
// A move of the view that nobody asked for while it follows the end: the
// view's own fixup after a layout, when the content's estimate changed. It
// stays within reach of the end as last seen, even when that estimate moved
// the end itself away; the person's scroll leaves that reach.
bool ownMoveAtEnd(qreal contentY, qreal lastEndY);
// Short histories sit at the bottom: the space left above the rows.
qreal topMarginFor(qreal viewHeight, qreal contentHeight);
// A step of `dy` from where the view stands, kept between the top and the end.
qreal scrolledBy(const Geometry &g, qreal dy);
// Whether enough of the load area (top and height in content coordinates)
// shows for the older page to be asked for.
bool loadAreaShows(qreal areaTop, qreal areaHeight, const Geometry &g);

struct State {
    bool positioned = false;    // the first position was taken
    bool stick = false;         // follows the end
    bool holdingMarker = false; // keeps the unread marker at the top
    bool atBottom = false;      // as last reported
    bool reachedBottom = false; // the bottom was reached once already
};

// What to do once rows or the view changed size.
enum class Settle {
    Wait,       // not placed yet, or the view is moving (the person's or ours)
    KeepEnd,    // put the view exactly at its end, from either side
    KeepMarker, // the marker back at the top; measure without snapping
    Measure,    // only measure whether the view is at the bottom
};
Settle settle(const State &s, bool busy);

// Rows were added: the view follows them to the end when it held the end,
// or when it held the marker with the end already in reach.
bool followsNewRows(const State &s, int rowsBefore, int rowsNow);
// Rows are about to be put at `firstRow`: only an older page above rows the
// person reads, while the view does not follow the end, keeps its top row.
bool keepsTopRow(const State &s, int firstRow, int rowsBefore, bool keepingAlready);
// A report of `bottom`: whether it is the first time the bottom is reached.
bool firstReach(const State &s, bool bottom);
// An older page may be asked for (the load area decides where it shows).
bool mayAskOlder(bool hasMore, bool loadingMore, int rows, bool keepingTopRow);

} // namespace ListPositionRules
