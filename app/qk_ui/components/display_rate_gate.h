#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "core/observable.h"

namespace qk {

// How often live values may repaint. Stored as the member name.
enum class DisplayRate { live = 0, calm = 1, calmer = 2 };

// Zero for live, 500 ms for calm, 1 s for calmer.
std::chrono::milliseconds displayRateInterval(DisplayRate rate);
// "live", "calm" or "calmer".
QString displayRateName(DisplayRate rate);
// The member of that name, or none.
std::optional<DisplayRate> displayRateFromName(const QString& name);

using DisplayRateValue = Observable<DisplayRate>;

// Hands the effective display rate to every widget below the widget it is
// attached to. Replacing the rate does not touch the widgets below: they
// follow the observable they took when they started.
class DisplayRateScope : public QObject {
  Q_OBJECT
 public:
  // Attaches a scope to `widget` (or gives the one there the new rate).
  static DisplayRateScope* install(QWidget* widget, DisplayRateValue* rate);
  // The rate of the nearest scope on `place` or its parents; a constant live
  // rate that never notifies when there is none.
  static DisplayRateValue& of(const QWidget* place);
  static DisplayRateScope* nearest(const QWidget* place);

  DisplayRateValue* rate() const { return _rate; }
  void setRate(DisplayRateValue* rate) { _rate = rate; }

 private:
  DisplayRateScope(QWidget* widget, DisplayRateValue* rate);
  QPointer<DisplayRateValue> _rate;
};

// Non-template part of the gate: its repaint signal and timer plumbing.
class DisplayRateGateBase : public QObject {
  Q_OBJECT
 public:
  const QString& label() const { return _label; }
  // True while an interval runs.
  bool waiting() const { return _wait && _wait->isActive(); }
  DisplayRate currentRate() const { return _rate ? _rate->value() : DisplayRate::live; }
  // Shows a pending change at once, without starting an interval.
  void reopen();
  // Cancels the wait, stops listening and drops every listener.
  void dispose();
  bool disposed() const { return _disposed; }

 signals:
  // The shown value was set: draw it now.
  void painted();

 protected:
  DisplayRateGateBase(ObservableBase* source, DisplayRateValue* rate, Clock& clock,
                      QString label, QObject* parent);
  // Copies the source's value into the shown value.
  virtual void takeSourceValue() = 0;
  virtual bool sourceDiffers() const = 0;
  // The open predicate for (shown, source), false without one.
  virtual bool openAllows() const = 0;
  void show(bool open);

 private:
  void onSource();
  void intervalEnded();

  QPointer<ObservableBase> _source;
  QPointer<DisplayRateValue> _rate;
  std::unique_ptr<Timer> _wait;  // made once, armed per interval
  QString _label;
  bool _disposed = false;
};

// Turns a run of value changes into at most one repaint per interval of the
// rate: the first change after a quiet spell shows at once, later ones wait
// for the interval's end, where the newest value shows if it differs.
template <typename T>
class DisplayRateGate : public DisplayRateGateBase {
 public:
  using OpenPredicate = std::function<bool(const T& shown, const T& next)>;

  DisplayRateGate(Observable<T>* source, DisplayRateValue* rate, OpenPredicate open = {},
                  Clock& clock = Clock::system(), QString label = {}, QObject* parent = nullptr)
      : DisplayRateGateBase(source, rate, clock, std::move(label), parent),
        _typedSource(source),
        _open(std::move(open)),
        _value(source->value()) {}

  // The value to draw now.
  const T& value() const { return _value; }

 protected:
  void takeSourceValue() override {
    if (_typedSource) _value = _typedSource->value();
  }
  bool sourceDiffers() const override {
    return _typedSource && !(_typedSource->value() == _value);
  }
  bool openAllows() const override {
    return _open && _typedSource && _open(_value, _typedSource->value());
  }

 private:
  QPointer<Observable<T>> _typedSource;
  OpenPredicate _open;
  T _value;
};

// A widget whose content is rebuilt from a value through a display-rate
// gate. The builder fills the widget (usually by updating its children) from
// the shown value; it runs at start and whenever the shown value changes.
// The rate is taken from the nearest DisplayRateScope above `parent` when
// the widget is made.
template <typename T>
class DisplayRated : public QWidget {
 public:
  using Builder = std::function<void(DisplayRated<T>* place, const T& value)>;
  using OpenPredicate = typename DisplayRateGate<T>::OpenPredicate;

  DisplayRated(T value, Builder builder, QWidget* parent, OpenPredicate open = {},
               bool connected = true, QString label = {}, Clock& clock = Clock::system())
      : QWidget(parent), _builder(std::move(builder)), _connected(connected) {
    _live = new Observable<T>(std::move(value), this);
    _gate = new DisplayRateGate<T>(_live, &DisplayRateScope::of(parent), std::move(open), clock,
                                   std::move(label), this);
    QObject::connect(_gate, &DisplayRateGateBase::painted, this, [this] { painted(); });
    build();
  }
  ~DisplayRated() override { _gate->dispose(); }

  // Rebuilt by the owner with new parameters.
  void setParameters(T value, bool connected) {
    _updating = true;
    _live->set(std::move(value));
    if (connected != _connected) {
      _connected = connected;
      _gate->reopen();
    }
    _updating = false;
    build();
  }
  void setValue(T value) { setParameters(std::move(value), _connected); }
  void setBuilder(Builder builder) {
    _builder = std::move(builder);
    _built.reset();
    build();
  }
  const T& shownValue() const { return _gate->value(); }
  const T& latestValue() const { return _live->value(); }
  DisplayRateGate<T>* gate() const { return _gate; }
  int builds() const { return _builds; }

 private:
  void painted() {
    if (_updating) return;
    build();
  }
  // The content is a function of the shown value: an unchanged value needs
  // no new build.
  void build() {
    const T& v = _gate->value();
    if (_built && *_built == v) return;
    _built = v;
    ++_builds;
    if (_builder) _builder(this, v);
  }

  Builder _builder;
  Observable<T>* _live = nullptr;
  DisplayRateGate<T>* _gate = nullptr;
  std::optional<T> _built;
  bool _connected;
  bool _updating = false;
  int _builds = 0;
};

}  // namespace qk
