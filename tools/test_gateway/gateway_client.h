#pragma once

// A terminal's connection to the local test gateway with nothing stored on
// the device: no tokens, no device key, the pinned socket to `url`. For
// programs that stand in for the terminal (benchmarks, crash probes).

#include <QString>

#include "core/connection/connection.h"

namespace qk::test {

ConnectionInputs gatewayClientInputs(const QString& url, const QString& deviceId);

}  // namespace qk::test
