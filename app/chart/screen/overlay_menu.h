#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "qk_ui/theme/qk_color_tokens.h"

class QMenu;

namespace qk {

// One row of a pop-up menu in the kit's overlay style.
struct OverlayMenuRow {
  enum class Kind { choice, action, separator, note };
  Kind kind = Kind::action;
  QString key;
  QString text;
  char32_t icon = 0;   // action rows
  bool checked = false;  // choice rows
  QString keyCap;      // action rows; empty: none
  std::function<void()> onSelected;  // none: shown disabled
  int height = 34;
  std::optional<QkColorRole> textRole;  // none: primary (secondary when disabled)
  // A cross at the row's end with this accessible label; none: no cross.
  std::function<void()> onDelete;
  QString deleteLabel;
};

// The body of a pop-up menu in the kit's overlay style: 244 px wide, 6 px
// inside, rounded, with check marks, icons and key caps.
class OverlayMenuBody : public QWidget {
  Q_OBJECT
 public:
  OverlayMenuBody(const QList<OverlayMenuRow>& rows, std::function<void()> close, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Opens the rows in a pop-up 6 px under the button (no nested loop); `key`
// names the pop-up.
QMenu* openOverlayMenu(QWidget* button, const QList<OverlayMenuRow>& rows, const QString& key);

}  // namespace qk
