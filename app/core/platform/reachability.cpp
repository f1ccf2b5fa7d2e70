/*
 * Turns Qt's reachability changes into networkAvailable, staying silent for Disconnected and
 * Unknown.
 */
#include "core/platform/reachability.h"

#include <QNetworkInformation>

namespace qk {

QtReachability::QtReachability(QObject* parent) : Reachability(parent) {
  // A backend may already be loaded in this process; loading is tried only when there is none.
  _hasBackend = QNetworkInformation::instance() ||
                QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  auto* info = QNetworkInformation::instance();
  if (!info) return;
  // Only changes are reported: a network already present at construction emits nothing here.
  connect(info, &QNetworkInformation::reachabilityChanged, this,
          [this](QNetworkInformation::Reachability r) {
            if (r == QNetworkInformation::Reachability::Local ||
                r == QNetworkInformation::Reachability::Site ||
                r == QNetworkInformation::Reachability::Online) {
              emit networkAvailable();
            }
          });
}

}  // namespace qk
