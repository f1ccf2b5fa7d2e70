#pragma once

// The toast of a layout reset (with Undo and a countdown bar) and of the
// shell's narrowing notice: its geometry, its two-style text and its card.

#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>
#include <utility>

namespace qk {

class Clock;
class PanelSlide;

struct LayoutToastGeometry {
  double width = 0;
  double left = 0;
  double right = 0;
  double bottom = 42;
  friend bool operator==(const LayoutToastGeometry&, const LayoutToastGeometry&) = default;
};

// For window width W and right edge E.
LayoutToastGeometry layoutToastGeometry(double windowWidth, double rightEdge);

// The first sentence (up to the language's full stop on the first line) and the rest of
// that line; none when there is no sentence end before a line break.
std::optional<std::pair<QString, QString>> splitLayoutToastText(const QString& text);

inline constexpr std::chrono::milliseconds kLayoutToastMotion{160};

class LayoutToast : public QWidget {
  Q_OBJECT
 public:
  // `action` is taken over (none: no action); the countdown bar runs over
  // the display time plus `entrance`.
  LayoutToast(const QString& text, QWidget* action, bool countdown, std::chrono::milliseconds entrance,
              Clock& clock, const QString& separator, QWidget* parent = nullptr);

  QWidget* action() const { return _action; }
  QWidget* bar() const { return _bar; }
  const QString& text() const { return _text; }
  QString firstPart() const { return _first; }
  QString restPart() const { return _rest; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return sizeHint().height(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _place();
  QMargins _padding() const;

  QString _text;
  QString _first;
  QString _rest;
  QString _separator;
  QWidget* _action = nullptr;
  QWidget* _bar = nullptr;
  PanelSlide* _countdown = nullptr;
};

}  // namespace qk
