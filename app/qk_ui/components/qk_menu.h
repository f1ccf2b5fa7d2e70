#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qk {

struct QkMenuItem {
  QString label;
  QString hint;      // short number text after the label; empty: none
  QString trailing;  // number text at the row's end; empty: none
  std::optional<QRgb> trailingColor;  // none: textPrimary
  std::function<void()> onTap;
  bool enabled = true;
};

// A panel of text rows that callers place in a dialog or pop-up of their own.
class QkMenu : public QWidget {
  Q_OBJECT
 public:
  QkMenu(double rowHeight, const QList<QkMenuItem>& items,
         std::optional<int> selectedIndex = std::nullopt, QWidget* parent = nullptr);

  double rowHeight() const { return _rowHeight; }
  std::optional<int> selectedIndex() const { return _selectedIndex; }
  const QList<QkMenuItem>& items() const { return _items; }
  // The row widgets, in item order.
  QList<QWidget*> rows() const { return _rows; }
  // True when row `i` is drawn as the current choice.
  bool isRowSelected(int i) const { return _selectedIndex && *_selectedIndex == i; }

  // The row the keyboard points at, drawn as a hovered row; none at first.
  // The caller moves it (the menu does no navigation of its own).
  std::optional<int> highlighted() const { return _highlighted; }
  void setHighlighted(std::optional<int> row);
  // The next enabled row `step` (+1 or -1) away from the highlighted one
  // (from before the first or after the last when none is), wrapping round
  // the ends when `wrap`; none when no row is enabled.
  std::optional<int> nextEnabled(int step, bool wrap) const;
  // Runs the highlighted row's action when that row is enabled.
  bool activateHighlighted();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double _rowHeight;
  QList<QkMenuItem> _items;
  std::optional<int> _selectedIndex;
  std::optional<int> _highlighted;
  QList<QWidget*> _rows;
};

}  // namespace qk
