#pragma once

#include "core/observable.h"

namespace qk {

enum class QkThemeMode { light, dark };

// The observable theme mode of the application; dark at creation.
class QkThemeController : public Observable<QkThemeMode> {
 public:
  explicit QkThemeController(QObject* parent = nullptr)
      : Observable<QkThemeMode>(QkThemeMode::dark, parent) {}
};

}  // namespace qk
