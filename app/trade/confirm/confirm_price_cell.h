#pragma once

// The live price of the confirmation window: a price cell whose background
// flashes on a tick, tinted from the raised surface toward the tick colour.

#include "core/clock.h"
#include "qk_ui/components/qk_price_cell.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

class ConfirmPriceCell : public QkPriceCell {
 public:
  explicit ConfirmPriceCell(QWidget* parent = nullptr) : QkPriceCell(parent), _tickFlash(this) {
    setFlashBase(QkStyleContext::qk(this).surfaceRaised);
    qkOnThemeChange(this, [this] { setFlashBase(QkStyleContext::qk(this).surfaceRaised); });
  }

  // Starts the flash (none while motion is reduced), or drops it.
  void flash(bool on) {
    if (on && !QkStyleContext::qkReduceMotion(this)) _tickFlash.start();
    else _tickFlash.stop();
    update();
  }
  bool flashing() const { return _tickFlash.running(); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    setFlashValue(_tickFlash.running() ? std::optional<double>(_tickFlash.value()) : std::nullopt);
    QkPriceCell::paintEvent(e);
  }

 private:
  QkTickFlash _tickFlash;
};

}  // namespace qk
