/*
 * Builds the single probe on the first call, and throws std::logic_error while no application
 * object exists.
 */
#include "core/tick_probe.h"

#include <QCoreApplication>
#include <stdexcept>

namespace qk {

TickProbe::TickProbe() : _collector(QStringLiteral("http://127.0.0.1:7301/samples")) {}

TickProbe& TickProbe::instance() {
  // Checked on each call, not just the first.
  if (!QCoreApplication::instance()) {
    throw std::logic_error("the tick probe needs the application object");
  }
  static TickProbe probe;
  return probe;
}

}  // namespace qk
