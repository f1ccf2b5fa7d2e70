#pragma once

// The columns menu's only entry: the four optional columns with check
// boxes and "Reset columns". It follows the chosen set live, so the menu
// stays open while boxes are ticked; only the reset closes it.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/observable.h"
#include "market/market_watch_columns_store.h"

namespace qk {

class ColumnsPickerEntry : public QWidget {
  Q_OBJECT
 public:
  ColumnsPickerEntry(Observable<MwColumns>& columns, std::function<void(MwColumn)> toggle,
                     std::function<void()> reset, QWidget* parent = nullptr);
  // Whether the line of this column shows a tick.
  bool checked(MwColumn column) const;
  QWidget* lineOf(MwColumn column) const;

 private:
  void _sync();
  QPointer<Observable<MwColumns>> _columns;
  std::function<void(MwColumn)> _toggle;
  std::function<void()> _reset;
  QList<QWidget*> _lines;
};

}  // namespace qk
