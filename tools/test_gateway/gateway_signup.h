#pragma once

// Sign-up answers of the local test gateway: demo account choices and the
// sign-up request, with scripted refusals and dropped sockets.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <optional>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class TestGateway;

struct SignupScript {
  // Sign-up requests whose socket is dropped without an answer, first.
  int dropFirst = 0;
  // After the drops: refuse every request with this error instead of opening.
  std::optional<v0::ErrorCode> refuseCode;
  QString refuseMessage;
  // Sign-ups are paused: every request is refused with ERROR_CODE_SIGNUP_PAUSED.
  bool paused = false;
  // Addresses that already have a demo account ("email already registered").
  QStringList takenEmails;
  // A request whose acceptedTermsVersion differs from the options' terms
  // version is refused with "TERMS_NOT_ACCEPTED".
  bool checkTerms = false;
  QString login = QStringLiteral("50001234");
  int64_t accountId = 50001234;
  // Set: opens the account of an accepted request and names its login and id
  // (instead of login and accountId).
  std::function<std::pair<QString, int64_t>(const v0::SignupRequest&)> open;
  // Options requests are answered with this (demoOptionsSample() by default).
  std::optional<v0::DemoOptions> options;
};

// Two groups (USD 1:100, EUR 1:50), three deposits, three countries, terms "2".
v0::DemoOptions demoOptionsSample();
v0::ServerMessage demoOptionsMessage(const v0::DemoOptions& options = demoOptionsSample());
v0::ServerMessage signupResultMessage(const QString& clientRequestId, const QString& login, int64_t accountId);

// Installs the handlers; the script is shared so a test may change it later.
std::shared_ptr<SignupScript> installSignup(TestGateway& gateway, SignupScript script = {});

}  // namespace qk::test
