#pragma once

// The version question before sign-in, answered by the local test gateway.

#include <QString>
#include <cstdint>
#include <memory>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class TestGateway;

struct VersionScript {
  QString latestAppVersion = QStringLiteral("1.1.3");
  int64_t updateRequiredFromUs = 0;
  bool refused = false;
};

v0::ServerMessage appVersionInfoMessage(const VersionScript& script);

// Answers every AppVersionCheck from the (shared, changeable) script.
std::shared_ptr<VersionScript> installVersionCheck(TestGateway& gateway, VersionScript script = {});

}  // namespace qk::test
