#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_lifetime.h"

class QVariantAnimation;

namespace qk {

class QkRoute;

// Builds a route's content; the widget is given the route as its parent.
using QkRouteBuilder = std::function<QWidget*(QWidget* parent)>;
// Called once when a route closes: the value it was closed with, or none.
using QkRouteResult = std::function<void(std::optional<QVariant>)>;

// Options of showQkSheet, handed to the sheet unchanged.
struct QkSheetOptions {
  std::optional<QColor> backgroundColor;  // none: the theme's overlay colour
  std::optional<QSize> constraints;       // maximum size; none: 640 wide
  double elevation = 0;
  bool isScrollControlled = false;        // may take the full height
  bool useSafeArea = false;
  std::optional<bool> showDragHandle;
  bool isDismissible = true;
};

// The modal surfaces of one window, bottom to top. The window's own screen
// is the bottom route; dialogs and sheets are pushed above it.
class QkRouteStack : public QObject {
  Q_OBJECT
 public:
  static QkRouteStack* of(QWidget* window);
  // Routes above the screen, bottom to top; closing routes are gone already.
  QList<QkRoute*> routes() const;
  QkRoute* top() const;

 signals:
  void changed();

 private:
  friend class QkRoute;
  explicit QkRouteStack(QWidget* window);
  void push(QkRoute* route);
  void remove(QkRoute* route);
  QList<QPointer<QkRoute>> _routes;
};

// A dialog or sheet: a child widget covering the whole window, painting the
// barrier and holding the content.
class QkRoute : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { dialog, sheet };

  Kind kind() const { return _kind; }
  QWidget* content() const { return _content; }
  bool barrierDismissible() const { return _dismissible; }
  bool isClosing() const { return _closing; }
  // Where the route's own motion is: coming in, in place, or going.
  enum class Motion { entering, open, leaving };
  Motion motion() const { return _motion; }
  // Runs when the route closes (immediately, with the result).
  void onClosed(QkRouteResult callback);
  // The sheet's barrier: the live scrim once painted, black at 54 % before.
  std::optional<QRgb> liveBarrierColor() const { return _liveBarrier; }
  QRgb barrierColor() const;
  // Closes with a result (as popOwnRoute does once the checks passed).
  void close(std::optional<QVariant> result);
  // Closes as a dismissal (barrier tap, Escape): no result.
  void dismiss() { close(std::nullopt); }

 signals:
  void closed(const QVariant& result, bool hasResult);
  void motionChanged(QkRoute::Motion motion);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  friend QkRoute* showQkSheet(QWidget*, QkRouteBuilder, const QkSheetOptions&);
  friend QkRoute* showQkDialog(QWidget*, QkRouteBuilder, bool);
  QkRoute(QWidget* window, QWidget* opener, Kind kind, bool dismissible);
  void open(QWidget* content);
  void layoutContent();
  QRect contentRestRect() const;
  void animateTo(double target, std::chrono::milliseconds d, std::function<void()> done);
  void followOpenerTheme(QWidget* opener);

  Kind _kind;
  bool _dismissible;
  bool _closing = false;
  bool _barrierPressed = false;
  QkSheetOptions _sheet;
  QPointer<QWidget> _content;
  QPointer<QWidget> _scrim;
  QPointer<QWidget> _handle;
  QPointer<QWidget> _opener;
  QPointer<QWidget> _focusBefore;
  QList<QkRouteResult> _callbacks;
  std::optional<QRgb> _liveBarrier;
  double _progress = 0;  // 0 closed .. 1 open
  Motion _motion = Motion::entering;
  QPointer<QVariantAnimation> _anim;
  // Last: ends before the other members go.
  QkLifetime _life;
};

// The dim layer under a dialog's content, painted in the theme's scrim at
// every paint; clicks pass through it.
class QkLiveScrim : public QWidget {
  Q_OBJECT
 public:
  explicit QkLiveScrim(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The grab bar at the top of the kit's sheets.
class QkSheetHandle : public QWidget {
  Q_OBJECT
 public:
  explicit QkSheetHandle(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {38, 13}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Pushes a bottom sheet above the window of `context`.
QkRoute* showQkSheet(QWidget* context, QkRouteBuilder builder, const QkSheetOptions& options = {});
// Pushes a centred dialog above the window of `context`.
QkRoute* showQkDialog(QWidget* context, QkRouteBuilder builder, bool barrierDismissible = true);
// Closes the route `context` sits in, when it is the topmost one; true when it did.
bool popOwnRoute(QWidget* context, std::optional<QVariant> result = std::nullopt);
// The route a widget sits in, or none (the window's own screen).
QkRoute* qkEnclosingRoute(const QWidget* widget);

}  // namespace qk
