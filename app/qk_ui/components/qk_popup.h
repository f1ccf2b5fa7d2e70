#pragma once

// A small pop-up anchored at a control: a bare frameless window that holds
// one content widget, closes on Escape or a press outside it, and runs
// without a nested event loop.

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace qk {

// Builds the pop-up's content; `close` closes the pop-up (safe after it is gone).
using QkPopupBuilder = std::function<QWidget*(std::function<void()> close, QWidget* parent)>;

// Gives the pop-up's top left (global) for its size.
using QkPopupPlacement = std::function<QPoint(QSize)>;

// Paints a pop-up panel: the overlay colour in a rounded box with a divider
// border (menus, dialogs, cards lifted off the window).
void qkPaintPanel(QWidget* widget, const QRectF& box, double radius = 12);

// Rounds a translucent pop-up window to its drawn card with a mask, so a
// desktop without a compositing manager shows no black corners.
void qkRoundPopupWindow(QWidget* popup, double radius = 12);

// Opens the content over `owner`'s window where `place` puts it; `key`
// names the pop-up. The pop-up deletes itself when closed.
QMenu* openQkPopup(QWidget* owner, const QkPopupBuilder& build, const QkPopupPlacement& place, const QString& key);

// Top left of a pop-up of `size` placed `gap` under `anchor` with its right
// edge on the anchor's right edge, at least `margin` inside `window`'s
// sides, above the anchor when the screen has no room below, and kept on
// `screen`. All rectangles global.
QPoint qkPopupBelowRightOf(const QRect& anchor, QSize size, const QRect& window, const QRect& screen, int gap,
                           int margin);

// Top left of a menu of `size` whose top left is asked at `at`: shifted
// left to stay inside `window`, flipped to end at `flipBottom` (the top of
// what it opened under) when it has no room below, and shifted up only when
// it has no room above either. All global.
QPoint qkMenuInside(QPoint at, QSize size, const QRect& window, int flipBottom, int margin = 4);

// The same inside `owner`'s window.
QPoint qkMenuInside(const QWidget* owner, QPoint at, QSize size, int flipBottom, int margin = 4);

// The same for `anchor` widget: its window and its screen's available area.
QPoint qkPopupBelowRightOf(const QWidget* anchor, QSize size, int gap, int margin);

}  // namespace qk
