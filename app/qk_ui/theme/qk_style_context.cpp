/*
 * Stores the theme in force and tells the program when it changes. A host sits on a widget as its
 * child; lookups climb from a widget to the nearest host and fall back on one default theme. A
 * change on a host goes in a fixed order: store the theme, push palette and font into the widget,
 * repaint, then emit, so listeners see the new state. At most one host is application-wide, and it
 * also drives the default theme and the application palette until it is destroyed or another takes
 * over.
 */
#include "qk_ui/theme/qk_style_context.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <optional>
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
  // Never deleted, so a host destroyed late at exit can still emit through it.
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

// The application-wide host in force, and what was there before it.
QPointer<QkThemeHost>& applicationHost() {
  static QPointer<QkThemeHost> h;
  return h;
}

struct Before {
  AppTheme theme;
  QPalette palette;
};

std::optional<Before>& beforeApplicationHost() {
  static std::optional<Before> b;
  return b;
}

// The default theme and the application palette, repainting every widget
// (windows below no host read the default theme at paint time).
void setApplicationTheme(const AppTheme& theme, const QPalette& palette) {
  defaultThemeStorage() = theme;
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setPalette(palette);
    for (QWidget* w : QApplication::allWidgets()) w->update();
  }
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
  // Weakly: the host, a child of the widget, goes before the widget's later
  // children while they are destroyed, and they may still ask for it.
  widget->setProperty(kHostProperty, QVariant::fromValue(QPointer<QkThemeHost>(host)));
  // The property is set by now, so lookups during the palette and font events already find this
  // host. Nobody can be connected to the new host yet, so only the shared notifier fires.
  host->applyToWidget();
  emit notifier().changed();
  return host;
}

QkThemeHost* QkThemeHost::on(const QWidget* widget) {
  if (!widget) return nullptr;
  const QVariant v = widget->property(kHostProperty);
  if (!v.isValid()) return nullptr;
  // Null once the host is gone, though the property remains; nearest then climbs on and install
  // makes a new host.
  return v.value<QPointer<QkThemeHost>>().data();
}

QkThemeHost* QkThemeHost::nearest(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* h = on(w)) return h;
  return nullptr;
}

QWidget* QkThemeHost::widget() const { return static_cast<QWidget*>(parent()); }

QkThemeHost::~QkThemeHost() {
  if (!_applicationWide) return;  // never was, or a later host took over
  applicationHost() = nullptr;
  if (auto& before = beforeApplicationHost()) {
    // The saved state is reset only after this call, which holds references into it.
    setApplicationTheme(before->theme, before->palette);
    before.reset();
    emit notifier().changed();
  }
}

void QkThemeHost::makeApplicationWide() {
  if (_applicationWide) return;
  if (!applicationHost()) {
    // Saved only when no host is in force. If one host and then a second take over, the saved
    // state is still the one before the first, and the second's end restores that; the first, its
    // flag cleared, ends without effect.
    beforeApplicationHost() = Before{defaultThemeStorage(),
                                     qobject_cast<QApplication*>(QCoreApplication::instance())
                                         ? QApplication::palette()
                                         : QPalette()};
  } else {
    applicationHost()->_applicationWide = false;
  }
  applicationHost() = this;
  _applicationWide = true;
  applyToWidget();
  emit notifier().changed();
}

void QkThemeHost::setTheme(const AppTheme& theme) {
  if (theme == _theme) return;
  _theme = theme;
  applyToWidget();
  emit themeChanged();
  emit notifier().changed();
}

void QkThemeHost::follow(QkThemeController* controller, const AppTheme& light,
                         const AppTheme& dark) {
  // The earlier controller must be cut off first, or both would set the theme; on a first call
  // there is nothing to disconnect.
  disconnect(_follow);
  // Both themes are copied into the lambda, so later changes to the caller's objects have no
  // effect. A mode other than light picks the dark one.
  auto pick = [this, controller, light, dark] {
    setTheme(controller->value() == QkThemeMode::light ? light : dark);
  };
  _follow = connect(controller, &ObservableBase::changed, this, pick);
  // The connection covers only later changes, so the current value is applied by hand.
  pick();
}

void QkThemeHost::applyToWidget() {
  QWidget* w = widget();
  // The application's theme first: the host's own palette then holds over it.
  if (_applicationWide) setApplicationTheme(_theme, _theme.palette());
  w->setPalette(_theme.palette());
  QFont f = w->font();
  // The CJK family comes second, so Qt turns to it for characters the theme's font lacks.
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
  // Unlike setApplicationTheme, this leaves the application palette as it is.
  defaultThemeStorage() = theme;
  for (QWidget* w : QApplication::allWidgets()) w->update();
  emit notifier().changed();
}

QObject* QkStyleContext::changeNotifier() { return &notifier(); }

// The notifier is shared, so the callback also runs for changes on unrelated hosts and must cope
// with finding nothing new.
void qkOnThemeChange(QWidget* widget, std::function<void()> onChange) {
  QObject::connect(&notifier(), &ChangeNotifier::changed, widget,
                   [fn = std::move(onChange)] { fn(); });
}

namespace {

// Keeps a widget's text colour on one role: on every theme change, and when
// shown (built before it was placed, it may have read another theme).
class TextRole : public QObject {
 public:
  TextRole(QWidget* widget, QkColorRole role) : QObject(widget), _widget(widget), _role(role) {
    widget->installEventFilter(this);
    apply();
  }
  void apply() {
    QPalette pal = _widget->palette();
    const QColor c = QkStyleContext::color(_widget, _role);
    // Skips setPalette and the events it causes when both colours already match, as after a change
    // on an unrelated host.
    if (pal.color(QPalette::WindowText) == c && pal.color(QPalette::Text) == c) return;
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    _widget->setPalette(pal);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) apply();
    return false;
  }

 private:
  QWidget* _widget;
  QkColorRole _role;
};

}  // namespace

void qkFollowTextRole(QWidget* widget, QkColorRole role) {
  auto* follower = new TextRole(widget, role);
  qkOnThemeChange(widget, [follower] { follower->apply(); });
}

}  // namespace qk

#include "qk_style_context.moc"
