#pragma once

// The look of the market watch's pop-up menus: one line per entry (icon,
// label with an optional detail line, hint, chevron), titles and dividers.

#include <QWidget>
#include <functional>
#include <vector>

#include "market/view/market_watch_screen.h"

class QMenu;

namespace qk {

// Items become 32 pixels high with 10-pixel side insets and 12.5-point
// text; dividers 9 pixels; other entries stay as they are.
std::vector<MenuEntry> compactMenuEntries(std::vector<MenuEntry> entries);
// Width 250 to 270, 5-pixel inset, radius 10, divider-coloured border.
void styleMarketMenu(QMenu* menu);

class MenuLineWidget : public QWidget {
  Q_OBJECT
 public:
  MenuLineWidget(const MenuEntry& entry, QWidget* parent = nullptr);
  const MenuEntry& entry() const { return _e; }
  // Draws a changed entry (same key and value) in place.
  void setEntry(const MenuEntry& entry);
  std::function<void()> onTap;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  MenuEntry _e;
  bool _hover = false;
};

}  // namespace qk
