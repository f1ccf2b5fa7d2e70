#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_pressable.h"

class QScrollArea;
class QVBoxLayout;

namespace qk {

class SizeReporter;

// One label and value line of the symbol information block.
struct QkInfoLine {
  QString label;
  bool muted = false;          // value in textSecondary
  QString semanticLabel;       // empty: the line reads its texts
  bool numeric = false;        // value in the number font
  QString value;
};

struct QkSymbolInfoFields {
  QString title;
  QString lowText;
  QString highText;
  std::optional<double> dayPosition;  // 0 low .. 1 high; no marker without
  QString rangeLabel;
  bool mutedMarker = false;
  QList<QkInfoLine> lines;
  QStringList notes;
  QString specLabel;
  bool collapsed = false;
  QString toggleLabel;
  std::function<void()> onToggle;
  std::function<void()> onSpec;
  std::optional<double> maxHeight;
  std::function<void(double)> onHeight;
};

// The small pressable area of the block (title bar, specification link):
// hover, keyboard focus with a ring 2 px inside its edge, clicking hand.
class QkInfoHit : public QkPressable {
  Q_OBJECT
 public:
  using Builder = std::function<void(QPainter& p, const QRectF& box, bool hovered)>;
  QkInfoHit(double radius, QWidget* parent = nullptr);
  void setBuilder(Builder builder) { _builder = std::move(builder); update(); }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  void setSemanticLabel(const QString& label) { setAccessibleName(label); }
  void setExpanded(std::optional<bool> expanded);
  void setNaturalSize(QSize size) { _natural = size; updateGeometry(); }
  bool ringShown() const { return _ring; }
  double radius() const { return _radius; }
  QSize sizeHint() const override { return _natural; }
  QSize minimumSizeHint() const override { return {0, _natural.height()}; }

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void syncRing();
  double _radius;
  Builder _builder;
  std::function<void()> _onTap;
  QSize _natural;
  bool _ring = false;
};

// The collapsible symbol information block under the quote list: title bar,
// day range, label and value lines, notes and the specification link.
class QkSymbolInfo : public QWidget {
  Q_OBJECT
 public:
  explicit QkSymbolInfo(QWidget* parent = nullptr);
  void setFields(QkSymbolInfoFields fields);
  const QkSymbolInfoFields& fields() const { return _f; }

  QkInfoHit* titleBar() const { return _title; }
  QkInfoHit* specLink() const { return _spec; }
  QWidget* body() const { return _body; }
  QScrollArea* scrollArea() const { return _scroll; }
  // The marker's left offset within the range bar, or none.
  std::optional<double> markerLeft() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuildBody();
  bool updateInPlace();
  void setSpecLabel();
  void fitScroll();
  QkSymbolInfoFields _f;
  QVBoxLayout* _layout;
  QkInfoHit* _title;
  QWidget* _bodyHost = nullptr;  // the reporter or the scroll area
  QWidget* _body = nullptr;
  QScrollArea* _scroll = nullptr;
  SizeReporter* _reporter = nullptr;
  QkInfoHit* _spec = nullptr;
  QWidget* _range = nullptr;
  QList<QWidget*> _lineRows;
  QList<QWidget*> _noteTexts;
};

}  // namespace qk
