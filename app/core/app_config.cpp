/*
 * Turns the UTF-8 constants fixed at build time into the QString fields the rest of the program
 * reads.
 */
#include "core/app_config.h"

#include "qk/build_config.h"

namespace qk {

AppConfig AppConfig::fromBuild() {
  AppConfig c;
  c.gatewayUrl = QString::fromUtf8(build::kGatewayUrl);
  c.developerToken = QString::fromUtf8(build::kDevToken);
  c.appVersion = QString::fromUtf8(build::kAppVersion);
  c.platformName = QString::fromUtf8(build::kPlatformName);
  c.brandId = QString::fromUtf8(build::kBrandId);
  return c;
}

}  // namespace qk
