#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;

namespace qk {

// One row of the toolbar's layout menu.
struct LayoutMenuRow {
  enum class Kind { choice, action, separator, note };
  Kind kind = Kind::action;
  QString key;
  QString text;
  char32_t icon = 0;   // action rows
  bool checked = false;  // choice rows
  QString keyCap;      // action rows; empty: none
  std::function<void()> onSelected;  // none: shown disabled
};

// The body of the layout menu in the kit's overlay style: 244 px wide, 6 px
// inside, 34-px rows, 13-px separators, check marks and key caps.
class LayoutMenuBody : public QWidget {
  Q_OBJECT
 public:
  LayoutMenuBody(const QList<LayoutMenuRow>& rows, std::function<void()> close, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Opens the rows in a pop-up 6 px under the button (no nested loop).
QMenu* openLayoutMenu(QWidget* button, const QList<LayoutMenuRow>& rows);

}  // namespace qk
