#pragma once

// Turning a pin policy into TLS trust settings, and loading it at start-up.

#include <QByteArray>
#include <QSslConfiguration>
#include <qcoro/qcorotask.h>

#include "qk_ui/net/pin_policy.h"

namespace qk {

// The TLS context of a policy: no trusted root at all for NoValidPins, the
// system roots plus the extra CA for LeafPins. Throws std::runtime_error when
// the extra CA cannot be loaded.
QSslConfiguration _contextFor(const PinPolicy& policy);
// Adds the PEM certificates in `certificate` as trusted roots; nothing for none.
void _withExtraCa(QSslConfiguration& context, const QByteArray& certificate);

// parsePinPolicy, then checks that the extra CA loads into a TLS context.
PinPolicy pinPolicyFor(const PinConstants& constants);
PinPolicy pinPolicyFor();
// pinPolicyFor, logging when every server is refused.
QCoro::Task<PinPolicy> loadPinPolicy();
QCoro::Task<PinPolicy> loadPinPolicy(PinConstants constants);

}  // namespace qk
