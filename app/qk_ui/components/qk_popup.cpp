/*
 * Opens pop-up windows with custom content, paints their panel and works out where they go.
 * Opening runs in a fixed order: the bare menu window is set up, the caller builds the content,
 * and only then can the size be measured and turned into a position. The placement functions are
 * plain arithmetic on rectangles; the overloads that take a widget convert to screen coordinates
 * first and pass the result on.
 */
#include "qk_ui/components/qk_popup.h"
#include "l10n/localization_scope.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWidgetAction>
#include <algorithm>

#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {


// Rounds the pop-up's window with a mask: a translucent window alone shows
// black corners on a desktop without a compositing manager.
class PopupShape : public QObject {
 public:
  // Being a child of the pop-up, the filter is deleted along with it and nobody has to keep a
  // pointer to it.
  PopupShape(QWidget* popup, double radius) : QObject(popup), _radius(radius) { popup->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The mask has a fixed shape, so it is made again on each resize; an old one would cut off a
    // pop-up that has grown.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      auto* popup = static_cast<QWidget*>(watched);
      QPainterPath path;
      path.addRoundedRect(QRectF(popup->rect()), _radius, _radius);
      popup->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // Only watches: the pop-up still has to handle the event itself.
    return false;
  }

 private:
  double _radius;
};

}  // namespace

void qkPaintPanel(QWidget* widget, const QRectF& box, double radius) {
  const QkColorTokens& t = QkStyleContext::qk(widget);
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.color(QkColorRole::divider), 1));
  p.setBrush(t.color(QkColorRole::overlay));
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

void qkRoundPopupWindow(QWidget* popup, double radius) { new PopupShape(popup, radius); }

QMenu* openQkPopup(QWidget* owner, const QkPopupBuilder& build, const QkPopupPlacement& place, const QString& key) {
  // A menu is the toolkit's pop-up window: it grabs input, closes on Escape
  // and on a press outside, and is dismissed with its owner's window.
  auto* menu = new QMenu(owner->window());
  // On the window, outside the root's scope: it speaks its owner's language.
  LocalizationScope::openedFrom(menu, owner);
  menu->setObjectName(key);
  // The menu deletes itself on closing, so a caller that keeps the returned pointer should hold it
  // in a QPointer.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The content draws its own frame; the menu around it is bare.
  menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  menu->setAttribute(Qt::WA_TranslucentBackground);
  menu->setStyleSheet(QStringLiteral("QMenu{background:transparent;border:none;margin:0;padding:0;}"));
  qkRoundPopupWindow(menu);
  // The content may keep the close callback longer than the menu lives; the guard turns a late
  // call into nothing.
  QPointer<QMenu> guard(menu);
  QWidget* body = build([guard] {
    if (guard) guard->close();
  }, menu);
  auto* action = new QWidgetAction(menu);
  // The action takes ownership of the body, and the menu owns the action, so all of it goes
  // together.
  action->setDefaultWidget(body);
  menu->addAction(action);
  // The size hint counts the content only once the action has been added. popup() returns at once,
  // without waiting for the menu to close.
  menu->popup(place(menu->sizeHint()));
  return menu;
}

QPoint qkPopupBelowRightOf(const QRect& anchor, QSize size, const QRect& window, const QRect& screen, int gap,
                           int margin) {
  const int w = size.width(), h = size.height();
  // Lines up the right edges: an anchor at x 300, 40 wide, with a pop-up of 200 gives 140. The
  // left limit is applied after the right one, so a pop-up wider than the window keeps its left
  // edge in view.
  int x = anchor.x() + anchor.width() - w;
  x = std::min(x, window.x() + window.width() - margin - w);
  x = std::max(x, window.x() + margin);
  // std::clamp needs its upper limit not below the lower one, which the inner max ensures for a
  // pop-up wider than the screen.
  x = std::clamp(x, screen.x(), std::max(screen.x(), screen.x() + screen.width() - w));
  int y = anchor.y() + anchor.height() + gap;
  if (y + h > screen.y() + screen.height()) {
    const int above = anchor.y() - gap - h;
    // On a screen 800 high, an anchor at y 700, 30 high, with a gap of 8 puts a 200 high pop-up at
    // 738, which runs over the bottom, so it flips to 700 - 8 - 200 = 492. When there is no room
    // above either, it rests on the bottom edge.
    y = above >= screen.y() ? above : screen.y() + screen.height() - h;
  }
  y = std::max(y, screen.y());
  return {x, y};
}

QPoint qkPopupBelowRightOf(const QWidget* anchor, QSize size, int gap, int margin) {
  const QWidget* window = anchor->window();
  const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  const QRect win(window->mapToGlobal(QPoint(0, 0)), window->size());
  const QScreen* screen = anchor->screen();
  // The available area leaves out task bars and docks; without a screen the window's rectangle
  // stands in.
  const QRect area = screen ? screen->availableGeometry() : win;
  return qkPopupBelowRightOf(a, size, win, area, gap, margin);
}

QPoint qkMenuInside(QPoint at, QSize size, const QRect& window, int flipBottom, int margin) {
  const int w = size.width(), h = size.height();
  const int right = window.x() + window.width() - margin;
  const int bottom = window.y() + window.height() - margin;
  int x = std::max(std::min(at.x(), right - w), window.x() + margin);
  int y = at.y();
  if (y + h > bottom) {
    // `flipBottom` is where the menu's lower edge goes when it opens upwards. With a bottom limit
    // of 592, a 150 high menu at y 500 would reach 650, so a `flipBottom` of 490 moves it to 340.
    const int above = flipBottom - h;
    y = above >= window.y() + margin ? above : bottom - h;
  }
  y = std::max(y, window.y() + margin);
  return {x, y};
}

QPoint qkMenuInside(const QWidget* owner, QPoint at, QSize size, int flipBottom, int margin) {
  const QWidget* window = owner->window();
  // The window's rectangle is in screen coordinates here, so `at` and `flipBottom` must be too.
  return qkMenuInside(at, size, QRect(window->mapToGlobal(QPoint(0, 0)), window->size()), flipBottom, margin);
}

}  // namespace qk
