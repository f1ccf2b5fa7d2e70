#pragma once

// "/unknown-brand": the gateway does not know this build's brand.
//
// Created by the route table as
//   new UnknownBrandScreen(brandPackOrNull)
// "Close" is the route's exit (back to "/login"): the exitRequested()
// signal; connect it to the row's GateExit.

#include "core/connection/screens/gate_parts.h"

namespace qk {

class QkButton;
struct BrandPack;

class UnknownBrandScreen : public GateScreen {
  Q_OBJECT
 public:
  // `brand` may be null and must outlive the screen.
  explicit UnknownBrandScreen(const BrandPack* brand = nullptr, QWidget* parent = nullptr);
  QkButton* closeButton() const { return _close; }

 signals:
  void exitRequested();

 protected:
  void build(QVBoxLayout* column) override;

 private:
  const BrandPack* _brand;
  QkButton* _close = nullptr;
};

}  // namespace qk
