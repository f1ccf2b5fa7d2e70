/*
 * Attaches a density to a widget as a child object, remembered in a dynamic property, and finds it
 * from any widget below by walking up the parents. Size lookups repeat that walk and keep no
 * cached result, so a changed scope shows at the next call.
 */
#include "qk_ui/theme/qk_density.h"

#include <QHash>
#include <QVariant>
#include <QWidget>

namespace qk {

namespace {
constexpr const char* kScopeProperty = "_qk_density_scope";
}

const QkDensitySizes& QkDensitySizes::standard() {
  static const QkDensitySizes s{29, 28, 24, 32, 13};
  return s;
}

const QkDensitySizes& QkDensitySizes::compact() {
  static const QkDensitySizes s{23, 23, 22, 28, 12};
  return s;
}

size_t qHash(const QkDensitySizes& s, size_t seed) {
  return qHashMulti(seed, s.quoteRowHeight, s.rowHeight, s.headerHeight, s.controlHeight,
                    s.textSize);
}

QkDensityScope::QkDensityScope(QWidget* widget, QkDensity density)
    : QObject(widget), _density(density) {}

QkDensityScope* QkDensityScope::install(QWidget* widget, QkDensity density) {
  const QVariant v = widget->property(kScopeProperty);
  // A second install reuses the scope, so pointers to it and connections to densityChanged stay
  // valid.
  if (auto* old = v.isValid() ? qobject_cast<QkDensityScope*>(v.value<QObject*>()) : nullptr) {
    old->setDensity(density);
    return old;
  }
  auto* scope = new QkDensityScope(widget, density);
  widget->setProperty(kScopeProperty, QVariant::fromValue<QObject*>(scope));
  return scope;
}

QkDensityScope* QkDensityScope::nearest(const QWidget* place) {
  // The walk starts at the place itself, so the innermost of nested scopes wins.
  for (const QWidget* w = place; w; w = w->parentWidget()) {
    const QVariant v = w->property(kScopeProperty);
    if (v.isValid())
      if (auto* s = qobject_cast<QkDensityScope*>(v.value<QObject*>())) return s;
  }
  return nullptr;
}

QkDensity QkDensityScope::of(const QWidget* place) {
  auto* s = nearest(place);
  return s ? s->density() : QkDensity::standard;
}

const QkDensitySizes& QkDensityScope::sizesOf(const QWidget* place) {
  return of(place) == QkDensity::compact ? QkDensitySizes::compact() : QkDensitySizes::standard();
}

QWidget* QkDensityScope::widget() const { return static_cast<QWidget*>(parent()); }

void QkDensityScope::setDensity(QkDensity density) {
  if (density == _density) return;
  // Stored before the loop, so size lookups made during it see the new value. findChildren
  // recurses, so widgets under a nested scope are refreshed too, although their own density stays
  // the same.
  _density = density;
  QWidget* root = widget();
  for (QWidget* w : root->findChildren<QWidget*>()) {
    w->updateGeometry();
    w->update();
  }
  emit densityChanged(density);
}

}  // namespace qk
