/*
 * Finds the brand pack for a widget by walking up its parents to the nearest one that directly
 * holds a scope.
 */
#include "brand/brand_scope.h"

#include <QWidget>

namespace qk {

BrandScope::BrandScope(QWidget* host, BrandPack brand) : QObject(host), _brand(std::move(brand)) {}

const BrandPack* BrandScope::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* scope = w->findChild<BrandScope*>(QString(), Qt::FindDirectChildrenOnly)) return &scope->brand();
  }
  return nullptr;
}

}  // namespace qk
