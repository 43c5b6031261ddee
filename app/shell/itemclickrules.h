#pragma once

#include <QModelIndex>
#include <QPoint>

class QAbstractItemView;
class QMouseEvent;

// The click rules the program's item views share.
namespace ItemClickRules {

// The part of an item, from its left edge, where a release toggles its check box.
constexpr int kCheckZoneWidth = 26;

enum class Click { None, Left, Right };

// What a press (after the view's own handling) reports: a left or right click on the
// current index, held alone, unless the press lies beside the current item (its
// expand arrow, empty space); `index` receives the current index.
Click pressedClick(const QAbstractItemView* view, const QMouseEvent* event, QModelIndex* index);

// Toggles the check box of the item under `pos` when the point lies in its check
// zone (checked or partly checked become unchecked); true when it did.
bool toggleCheckAt(QAbstractItemView* view, const QPoint& pos);

}  // namespace ItemClickRules
