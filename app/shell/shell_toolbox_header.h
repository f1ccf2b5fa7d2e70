/*
 * Declares a tab's data, the button that shows it, the header that arranges those buttons, and the
 * rail. The button and the rail both turn onTap() into a call of a stored callback, which may be
 * empty.
 */
#pragma once

// The toolbox's tab header, which stays visible while the toolbox is
// closed, and the rail that stands in for the closed Market Watch.

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_pressable.h"
#include "shell/toolbox_fit.h"

namespace qk {

class QkIconButton;

// Equality compares every member, which lets setTabs() skip a list that has not changed.
struct ShellToolboxTab {
  ToolboxTab tab = ToolboxTab::trade;
  QString label;
  // Without a value only the label is drawn; a value of 0 is still drawn as a number.
  std::optional<int> count;
  friend bool operator==(const ShellToolboxTab&, const ShellToolboxTab&) = default;
};

class ToolboxTabButton : public QkPressable {
  Q_OBJECT
 public:
  explicit ToolboxTabButton(QWidget* parent = nullptr);
  void setTab(const ShellToolboxTab& tab, bool selected);
  const ShellToolboxTab& tab() const { return _tab; }
  bool isSelected() const { return _selected; }
  void setOnPressed(std::function<void()> f) { _onPressed = std::move(f); }
  QSize sizeHint() const override;
  // Equal to the size hint, so the layout does not squeeze a tab below the width of its text.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override {
    if (_onPressed) _onPressed();
  }
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  ShellToolboxTab _tab;
  bool _selected = false;
  std::function<void()> _onPressed;
};

class ShellToolboxHeader : public QWidget {
  Q_OBJECT
 public:
  // Also the height each tab button asks for, so the tabs fill the header from top to bottom.
  static constexpr int kHeight = 33;

  explicit ShellToolboxHeader(QWidget* parent = nullptr);

  void setTabs(QList<ShellToolboxTab> tabs, ToolboxTab selected);
  void setOpen(bool open);
  void setOnSelect(std::function<void(ToolboxTab)> f) { _onSelect = std::move(f); }
  void setOnToggle(std::function<void()> f) { _onToggle = std::move(f); }

  QkIconButton* toggleButton() const { return _toggle; }
  // The header owns these buttons. A later setTabs() may delete some or give them other tabs, so
  // don't keep the pointers.
  QList<ToolboxTabButton*> tabButtons() const { return _buttons; }
  bool isOpen() const { return _open; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void _rebuild();
  void _retranslate();

  QList<ShellToolboxTab> _tabs;
  ToolboxTab _selected = ToolboxTab::trade;
  // Decides the toggle's icon and text, and whether a click on the bare header opens the toolbox.
  bool _open = true;
  QList<ToolboxTabButton*> _buttons;
  QkIconButton* _toggle;
  std::function<void(ToolboxTab)> _onSelect;
  std::function<void()> _onToggle;
};

class MarketWatchRail : public QkPressable {
  Q_OBJECT
 public:
  static constexpr int kWidth = 36;

  explicit MarketWatchRail(std::function<void()> open, QWidget* parent = nullptr);
  bool showsFocusHighlight() const { return _focusHighlight; }

 protected:
  void onTap() override {
    if (_open) _open();
  }
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void _retranslate();
  std::function<void()> _open;
  // True only while the rail has focus that came from the keyboard or from code.
  bool _focusHighlight = false;
};

}  // namespace qk
