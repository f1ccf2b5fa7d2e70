#pragma once

// Hands the brand pack loaded at start-up to every screen below its host.

#include <QObject>

#include "brand/brand_pack.h"

class QWidget;

namespace qk {

class BrandScope : public QObject {
  Q_OBJECT
 public:
  BrandScope(QWidget* host, BrandPack brand);
  const BrandPack& brand() const { return _brand; }
  // The nearest scope's pack, or none.
  static const BrandPack* maybeOf(const QWidget* context);

 private:
  BrandPack _brand;
};

}  // namespace qk
