#pragma once

#include <QObject>
#include <utility>

namespace qk {

// Non-template base so that the change signal can be connected to.
class ObservableBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void changed();
};

// A value that notifies its listeners only when it really changes.
// Values are immutable snapshots: listeners read value() after changed().
template <typename T>
class Observable : public ObservableBase {
 public:
  explicit Observable(T initial = T{}, QObject* parent = nullptr)
      : ObservableBase(parent), _value(std::move(initial)) {}

  const T& value() const { return _value; }
  const T& operator()() const { return _value; }

  // Returns true when the value changed (and listeners were told).
  bool set(T next) {
    if (_value == next) return false;
    _value = std::move(next);
    emit changed();
    return true;
  }

 private:
  T _value;
};

}  // namespace qk
