#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace qk {

// A pop-up anchored at a control inside its window: a clear layer over the
// window closes it on a click outside, Escape closes it too.
class IndicatorPopover : public QWidget {
  Q_OBJECT
 public:
  using Result = std::function<void(std::optional<QVariant>)>;
  IndicatorPopover(QWidget* anchor, bool alignEnd, std::optional<int> width);
  ~IndicatorPopover() override;

  // Takes the content, places it and shows the popover.
  void open(QWidget* content, Result onClosed);
  // Closes with a value (a choice) or none (dismissed).
  void close(std::optional<QVariant> value = std::nullopt);
  QWidget* content() const { return _content; }
  QRect contentRect() const;
  // Places the content again after it changed its size.
  void refit();
  // Bottom inset taken by an on-screen keyboard (none on this platform).
  void setBottomInset(double inset);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override {}

 private:
  void _place();

  QPointer<QWidget> _anchor;
  QPointer<QWidget> _focusBefore;
  bool _alignEnd;
  std::optional<int> _width;
  double _bottomInset = 0;
  QWidget* _frame = nullptr;
  QWidget* _content = nullptr;
  Result _onClosed;
  bool _closed = false;
};

// The popover of the nearest window above `anchor`; its content is built for
// the popover's frame. The popover deletes itself when closed.
IndicatorPopover* showIndicatorPopover(QWidget* anchor, const std::function<QWidget*(QWidget*)>& build,
                                       IndicatorPopover::Result onClosed, bool alignEnd = false,
                                       std::optional<int> width = std::nullopt);

// The popover a widget sits in, or none.
IndicatorPopover* indicatorPopoverOf(const QWidget* widget);

}  // namespace qk
