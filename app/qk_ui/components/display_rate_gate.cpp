/*
 * Limits how often a changing value may repaint, at a rate looked up through the widget tree. A
 * scope hangs on a widget as a dynamic property, and a lookup walks up the parents to the nearest
 * one. The gate listens to its source and its rate; a source change, the timer's end or a rate
 * change decides whether to call show, the one place that copies the value, arms the timer and
 * emits painted.
 */
#include "qk_ui/components/display_rate_gate.h"

#include <QVariant>

#include "core/log.h"

namespace qk {

namespace {

constexpr const char* kScopeProperty = "_qk_display_rate_scope";

// Always live; nothing ever sets it, so its listeners are never called.
DisplayRateValue& alwaysLive() {
  // Allocated once and never deleted, so the reference handed out stays valid even while other
  // statics are destroyed at exit.
  static auto* rate = new DisplayRateValue(DisplayRate::live);
  return *rate;
}

}  // namespace

std::chrono::milliseconds displayRateInterval(DisplayRate rate) {
  switch (rate) {
    case DisplayRate::live: return std::chrono::milliseconds(0);
    case DisplayRate::calm: return std::chrono::milliseconds(500);
    case DisplayRate::calmer: return std::chrono::milliseconds(1000);
  }
  return std::chrono::milliseconds(0);
}

QString displayRateName(DisplayRate rate) {
  switch (rate) {
    case DisplayRate::live: return QStringLiteral("live");
    case DisplayRate::calm: return QStringLiteral("calm");
    case DisplayRate::calmer: return QStringLiteral("calmer");
  }
  return QStringLiteral("live");
}

std::optional<DisplayRate> displayRateFromName(const QString& name) {
  for (DisplayRate r : {DisplayRate::live, DisplayRate::calm, DisplayRate::calmer})
    if (displayRateName(r) == name) return r;
  return std::nullopt;
}

DisplayRateScope::DisplayRateScope(QWidget* widget, DisplayRateValue* rate)
    : QObject(widget), _rate(rate) {}

DisplayRateScope* DisplayRateScope::install(QWidget* widget, DisplayRateValue* rate) {
  const QVariant v = widget->property(kScopeProperty);
  if (auto* old = v.isValid() ? qobject_cast<DisplayRateScope*>(v.value<QObject*>()) : nullptr) {
    old->setRate(rate);
    return old;
  }
  auto* scope = new DisplayRateScope(widget, rate);
  widget->setProperty(kScopeProperty, QVariant::fromValue<QObject*>(scope));
  return scope;
}

DisplayRateScope* DisplayRateScope::nearest(const QWidget* place) {
  for (const QWidget* w = place; w; w = w->parentWidget()) {
    const QVariant v = w->property(kScopeProperty);
    if (v.isValid())
      if (auto* s = qobject_cast<DisplayRateScope*>(v.value<QObject*>())) return s;
  }
  return nullptr;
}

DisplayRateValue& DisplayRateScope::of(const QWidget* place) {
  if (auto* s = nearest(place))
    if (s->rate()) return *s->rate();
  return alwaysLive();
}

DisplayRateGateBase::DisplayRateGateBase(ObservableBase* source, DisplayRateValue* rate,
                                         Clock& clock, QString label, QObject* parent)
    : QObject(parent), _source(source), _rate(rate), _label(std::move(label)) {
  _wait = clock.createTimer(this);
  _wait->setSingleShot(true);
  connect(_wait.get(), &Timer::timeout, this, [this] { intervalEnded(); });
  if (source) connect(source, &ObservableBase::changed, this, [this] { onSource(); });
  if (rate) connect(rate, &ObservableBase::changed, this, [this] { reopen(); });
}

// The copy comes before painted because listeners read the shown value, and the timer is armed
// before it so that a source change made by a listener already finds the interval running. An open
// show arms nothing, so the next change may show at once.
void DisplayRateGateBase::show(bool open) {
  _wait->stop();
  takeSourceValue();
  const DisplayRate rate = currentRate();
  if (!open && rate != DisplayRate::live) _wait->start(displayRateInterval(rate));
  try {
    emit painted();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("display rate: ERROR: repaint failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    logLine(QStringLiteral("display rate: ERROR: repaint failed"));
  }
}

void DisplayRateGateBase::onSource() {
  if (_disposed) return;
  if (currentRate() == DisplayRate::live) {
    show(false);
    return;
  }
  if (openAllows()) {
    show(true);
    return;
  }
  // A change during an interval is left in the source for intervalEnded to compare. At calm, a
  // change at 0 ms shows and runs 500 ms; changes at 100 and 300 ms wait, and at 500 ms the newest
  // value shows and starts another interval.
  if (!waiting() && sourceDiffers()) show(false);
}

void DisplayRateGateBase::intervalEnded() {
  if (_disposed) return;
  // With nothing new no interval is started, so the next change shows at once.
  if (sourceDiffers()) show(false);
}

void DisplayRateGateBase::reopen() {
  if (_disposed) return;
  _wait->stop();
  if (sourceDiffers()) show(true);
}

void DisplayRateGateBase::dispose() {
  if (_disposed) return;
  _disposed = true;
  _wait->stop();
  if (_source) disconnect(_source, nullptr, this, nullptr);
  if (_rate) disconnect(_rate, nullptr, this, nullptr);
  disconnect(this, &DisplayRateGateBase::painted, nullptr, nullptr);
}

}  // namespace qk
