#pragma once

// The order ticket beside the chart: which ticket is open, the panel that
// docks it at the window's right edge, and the movable window that floats
// it over the chart when the window is too narrow. The one ticket widget
// moves between the two (re-parented, never rebuilt), so what was typed
// into it survives a resize across the docking threshold.

#include <QObject>
#include <QScrollArea>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsEffect;

namespace qk {

class Clock;
class PanelSlide;

class TicketDockController : public QObject {
  Q_OBJECT
 public:
  // Builds the middle block of a ticket for a symbol.
  using Middle = std::function<QWidget*(const QString& symbol, QWidget* parent)>;
  // Builds the ticket screen, parented to `parent`.
  using Builder = std::function<QWidget*(QWidget* parent, TicketDockController& dock)>;

  explicit TicketDockController(Middle middle, QObject* parent = nullptr);
  ~TicketDockController() override;

  const Middle& middle() const { return _middle; }
  bool holdsTicket() const { return bool(_builder); }
  bool isOpen() const { return _open; }
  const std::optional<QString>& symbol() const { return _symbol; }
  // Changes with every show that opens a ticket.
  int slot() const { return _slot; }

  void show(const QString& symbol, Builder builder);
  void symbolChanged(const QString& symbol) { _symbol = symbol; }
  void close();
  void release();

  // The ticket screen, built on first use for the current slot and moved
  // into `host`; none while no ticket is held.
  QWidget* ticket(QWidget* host);
  // The ticket widget as it is now, without building it.
  QWidget* currentTicket() const { return _ticket; }
  // Takes the ticket out of `host` before the host goes away.
  void park(QWidget* host);

 signals:
  void changed();

 private:
  void _dropTicket();

  Middle _middle;
  Builder _builder;
  std::optional<QString> _symbol;
  bool _open = false;
  int _slot = 0;
  int _builtSlot = -1;
  QPointer<QWidget> _ticket;
  QWidget* _parking = nullptr;
};

// The ticket docked at the right edge of the window: 344 wide, sliding in
// from the right and out again.
class DockedTicketPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 344;

  DockedTicketPanel(TicketDockController& dock, Clock* clock = nullptr, QWidget* parent = nullptr);
  ~DockedTicketPanel() override;

  // 344 × the slide's curved value.
  int shownWidth() const;
  bool isSliding() const;

 signals:
  void shownWidthChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _follow();
  void _settled();
  void _place();

  QPointer<TicketDockController> _dock;
  PanelSlide* _slide;
  QWidget* _content;
  QGraphicsEffect* _shadow;
};

// Where floating ticket windows sit for the whole run: distances from the
// chart area's right and top edges.
struct FloatingTicketSpot {
  static double& fromRight();
  static double& fromTop();
};

// The movable ticket window over the chart: a child of the chart pane that
// places itself inside the pane's area.
class FloatingTicketPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 344;
  static constexpr int kMaxHeight = 640;
  static constexpr int kGrip = 16;
  static constexpr int kMinTicketHeight = 360;

  FloatingTicketPanel(TicketDockController& dock, QWidget* chartPane);
  ~FloatingTicketPanel() override;

  // The window's rectangle inside an area of `area` size.
  static QRect windowRect(QSize area);
  QWidget* grip() const { return _grip; }
  QScrollArea* scroll() const { return _scroll; }
  // Moves the window by a grip drag of (dx, dy).
  void dragBy(double dx, double dy);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _place();
  void _retranslate();

  QPointer<TicketDockController> _dock;
  QWidget* _grip;
  QScrollArea* _scroll;
  QWidget* _holder;
  QPointF _dragFrom;
  bool _dragging = false;
};

}  // namespace qk
