#pragma once

#include <QList>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <optional>

namespace qk {

class QkFlowBox;

// One account figure.
struct QkAccountValue {
  QString label;
  QString value;  // formatted; "—" when unknown
  bool warning = false;
  bool muted = false;
  bool emphasis = false;
  std::optional<QRgb> color;  // when neither flag is set
  QString unit;               // empty: none
  bool operator==(const QkAccountValue&) const = default;
};

// The margin state a line is drawn for; this system draws every line normal.
enum class QkMarginState { normal };
QString qkToString(QkMarginState state);

// warning → warning; muted → textSecondary; else the figure's colour or textPrimary.
QRgb qkAccountValueColour(const QWidget* place, const QkAccountValue& figure);

// One figure: label, value and unit on a shared baseline, as wide as its
// text. The value is in tabular figures, so a value that changes only its
// digits repaints the figure and leaves the layout alone.
class QkAccountFigure : public QWidget {
  Q_OBJECT
 public:
  QkAccountFigure(const QkAccountValue& figure, const QString& unit, QWidget* parent = nullptr);
  const QkAccountValue& figure() const { return _figure; }
  QString unit() const { return _unit; }
  // Shows another figure in place: nothing for the same one, a repaint when
  // the measured size stays, otherwise a new layout too.
  void setFigure(const QkAccountValue& figure, const QString& unit);
  QSize sizeHint() const override { return _hint; }
  QSize minimumSizeHint() const override { return _hint; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

 private:
  QSize measure() const;
  QkAccountValue _figure;
  QString _unit;
  QSize _hint;
};

// Two parts on one line, the trailing part against the right edge; when
// they do not fit side by side, the trailing part moves under the leading
// one, right-aligned, and the leading part wraps within the full width.
class QkLineWithTrailing : public QWidget {
  Q_OBJECT
 public:
  QkLineWithTrailing(QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);
  static constexpr double kGap = 22;
  static constexpr double kRunGap = 6;

  QWidget* leading() const { return _leading; }
  QWidget* trailing() const { return _trailing; }
  // True when the parts need two lines in `width`.
  bool wrapsAt(double width) const;
  // Size and the two parts' rectangles for a bounded width.
  QSizeF layoutFor(double width, QRectF* leading, QRectF* trailing) const;
  // Width on one line when unbounded.
  double unboundedWidth() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  double naturalWidthOf(QWidget* w) const;
  double heightOf(QWidget* w, double width) const;
  QPointer<QWidget> _leading;
  QPointer<QWidget> _trailing;
};

// A wrapping line of account figures with an optional trailing group kept
// to the right.
class QkAccountLine : public QWidget {
  Q_OBJECT
 public:
  QkAccountLine(const QList<QkAccountValue>& values, const QList<QkAccountValue>& trailingValues,
                const QString& currency = {}, bool desktop = true,
                QkMarginState marginState = QkMarginState::normal, QWidget* parent = nullptr);

  QkFlowBox* leadingGroup() const { return _leading; }
  // The trailing group (figures, or the currency code alone), or none.
  QWidget* trailingGroup() const { return _trailing; }
  QkLineWithTrailing* line() const { return _line; }
  // Shows new figures in the figures already built when the line has the
  // same shape (as many leading and trailing figures, and without trailing
  // figures a currency code still shown or still absent); false, changing
  // nothing, when it has not.
  bool setValues(const QList<QkAccountValue>& values, const QList<QkAccountValue>& trailingValues,
                 const QString& currency = {});

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  QWidget* content() const;
  QkFlowBox* _leading = nullptr;
  QWidget* _trailing = nullptr;
  QkLineWithTrailing* _line = nullptr;
  QString _currency;
  int _trailingCount = 0;
};

}  // namespace qk
