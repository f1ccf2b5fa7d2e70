/*
 * Two pressable widgets that each store the tap callback handed over at construction. The row also
 * stores a symbol's brief and a hidden flag, while the footer has nothing but its callback.
 */
#pragma once

// The search offers' rows and the "Add symbol" footer under the table.

#include <functional>

#include "qk/v0/market.pb.h"
#include "qk_ui/components/qk_pressable.h"

namespace qk {

class AddSymbolRow : public QkPressable {
  Q_OBJECT
 public:
  AddSymbolRow(const v0::SymbolBrief& brief, bool hidden, double height, std::function<void()> onTap,
               QWidget* parent = nullptr);
  bool hiddenSymbol() const { return _hidden; }

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;

 private:
  // Held by value, so the row does not need the caller's brief to outlive it.
  v0::SymbolBrief _brief;
  bool _hidden;
  std::function<void()> _onTap;
};

class AddSymbolFooter : public QkPressable {
  Q_OBJECT
 public:
  explicit AddSymbolFooter(std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
};

}  // namespace qk
