/*
 * Builds TLS trust roots from a pin policy and finds out early whether its extra CA can be loaded.
 * loadPinPolicy runs pinPolicyFor, which parses the constants and tries the CA; _contextFor then
 * turns a policy into a configuration. The pins themselves are not compared here, which is
 * rejectionFor's work.
 */
#include "qk_ui/net/pin_trust.h"

#include <QSslCertificate>
#include <stdexcept>

#include "core/log.h"

namespace qk {

void _withExtraCa(QSslConfiguration& context, const QByteArray& certificate) {
  if (certificate.isEmpty()) return;
  const QList<QSslCertificate> certs = QSslCertificate::fromData(certificate, QSsl::Pem);
  if (certs.isEmpty() || std::any_of(certs.begin(), certs.end(),
                                     [](const QSslCertificate& c) { return c.isNull(); })) {
    throw std::runtime_error("the certificate could not be read");
  }
  context.addCaCertificates(certs);
}

QSslConfiguration _contextFor(const PinPolicy& policy) {
  QSslConfiguration context = QSslConfiguration::defaultConfiguration();
  context.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (std::holds_alternative<NoValidPins>(policy)) {
    // Replaces any roots taken from the default configuration, so with VerifyPeer no chain ends at
    // a trusted root.
    context.setCaCertificates({});
    return context;
  }
  const auto& leaf = std::get<LeafPins>(policy);
  // Must come before _withExtraCa, since setting replaces the list while adding extends it.
  context.setCaCertificates(QSslConfiguration::systemCaCertificates());
  if (leaf.extraCa) _withExtraCa(context, *leaf.extraCa);
  return context;
}

PinPolicy pinPolicyFor(const PinConstants& constants) {
  PinPolicy policy = parsePinPolicy(constants);
  if (const auto* leaf = std::get_if<LeafPins>(&policy); leaf && leaf->extraCa) {
    // A throwaway configuration: only the success of loading counts, so a bad CA becomes a reason
    // here instead of an exception in _contextFor.
    QSslConfiguration fresh;
    fresh.setCaCertificates({});
    try {
      _withExtraCa(fresh, *leaf->extraCa);
    } catch (const std::exception& e) {
      return NoValidPins{QStringLiteral("extra CA cannot be loaded: ") + QString::fromUtf8(e.what())};
    }
  }
  return policy;
}

PinPolicy pinPolicyFor() { return pinPolicyFor(PinConstants::fromBuild()); }

// Takes the constants by value so that the coroutine frame owns its copy.
QCoro::Task<PinPolicy> loadPinPolicy(PinConstants constants) {
  PinPolicy policy = pinPolicyFor(constants);
  if (const auto* none = std::get_if<NoValidPins>(&policy)) {
    logLine(QStringLiteral("pinning: every server is refused: ") + none->reason);
  }
  co_return policy;
}

QCoro::Task<PinPolicy> loadPinPolicy() { return loadPinPolicy(PinConstants::fromBuild()); }

}  // namespace qk
