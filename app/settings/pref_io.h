#pragma once

// Reading and writing one device preference through a settings-database
// opener, as the small stores of screen choices do.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class SettingsDb;

using SettingsDbOpener = std::function<QCoro::Task<std::shared_ptr<SettingsDb>>()>;

// The stored text; none without an opener, a database or a value, or
// once `life` has ended. A failed read throws.
QCoro::Task<std::optional<QString>> readPref(SettingsDbOpener opener, QString key, QkLifeToken life);
// Stores the text; a failure is logged as `failure` followed by the error,
// never thrown.
QCoro::Task<void> writePref(SettingsDbOpener opener, QString key, QString text, QString failure);

}  // namespace qk
