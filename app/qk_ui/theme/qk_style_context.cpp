#include "qk_ui/theme/qk_style_context.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style.h"
#include "qk_ui/theme/qk_theme_controller.h"

namespace qk {

namespace {

constexpr const char* kHostProperty = "_qk_theme_host";

class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void changed();
};

ChangeNotifier& notifier() {
  static auto* n = new ChangeNotifier();
  return *n;
}

AppTheme& defaultThemeStorage() {
  static AppTheme t = AppTheme::dark(AppTheme::kNeutralAccent);
  return t;
}

void repaintTree(QWidget* root) {
  root->update();
  for (QWidget* w : root->findChildren<QWidget*>()) w->update();
}

}  // namespace

QkThemeHost::QkThemeHost(QWidget* widget, const AppTheme& theme)
    : QObject(widget), _theme(theme) {}

QkThemeHost* QkThemeHost::install(QWidget* widget, const AppTheme& theme) {
  QkFonts::ensureRegistered();
  QkStyle::install();
  if (auto* old = on(widget)) {
    old->setTheme(theme);
    return old;
  }
  auto* host = new QkThemeHost(widget, theme);
  widget->setProperty(kHostProperty, QVariant::fromValue<QObject*>(host));
  host->applyToWidget();
  emit notifier().changed();
  return host;
}

QkThemeHost* QkThemeHost::on(const QWidget* widget) {
  if (!widget) return nullptr;
  const QVariant v = widget->property(kHostProperty);
  if (!v.isValid()) return nullptr;
  return qobject_cast<QkThemeHost*>(v.value<QObject*>());
}

QkThemeHost* QkThemeHost::nearest(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* h = on(w)) return h;
  return nullptr;
}

QWidget* QkThemeHost::widget() const { return static_cast<QWidget*>(parent()); }

void QkThemeHost::setTheme(const AppTheme& theme) {
  if (theme == _theme) return;
  _theme = theme;
  applyToWidget();
  emit themeChanged();
  emit notifier().changed();
}

void QkThemeHost::follow(QkThemeController* controller, const AppTheme& light,
                         const AppTheme& dark) {
  disconnect(_follow);
  auto pick = [this, controller, light, dark] {
    setTheme(controller->value() == QkThemeMode::light ? light : dark);
  };
  _follow = connect(controller, &ObservableBase::changed, this, pick);
  pick();
}

void QkThemeHost::applyToWidget() {
  QWidget* w = widget();
  w->setPalette(_theme.palette());
  QFont f = w->font();
  f.setFamilies({_theme.fontFamily, QkFonts::cjkFallbackFamily()});
  w->setFont(f);
  repaintTree(w);
}

const QkColorTokens& QkStyleContext::qk(const QWidget* place) { return theme(place).tokens; }

const AppTheme& QkStyleContext::theme(const QWidget* place) {
  if (auto* h = QkThemeHost::nearest(place)) return h->theme();
  return defaultThemeStorage();
}

bool QkStyleContext::hasTheme(const QWidget* place) {
  return QkThemeHost::nearest(place) != nullptr;
}

bool QkStyleContext::qkReduceMotion(const QWidget*) { return QkMotion::reduceMotion(); }

const AppTheme& QkStyleContext::defaultTheme() { return defaultThemeStorage(); }

void QkStyleContext::setDefaultTheme(const AppTheme& theme) {
  if (defaultThemeStorage() == theme) return;
  defaultThemeStorage() = theme;
  for (QWidget* w : QApplication::allWidgets()) w->update();
  emit notifier().changed();
}

QObject* QkStyleContext::changeNotifier() { return &notifier(); }

void qkOnThemeChange(QWidget* widget, std::function<void()> onChange) {
  QObject::connect(&notifier(), &ChangeNotifier::changed, widget,
                   [fn = std::move(onChange)] { fn(); });
}

}  // namespace qk

#include "qk_style_context.moc"
