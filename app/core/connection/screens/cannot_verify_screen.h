#pragma once

// "/cannot-verify": the gateway's certificate was not one of the pins.
//
// Created by the route table as
//   new CannotVerifyScreen(std::nullopt, brandPackOrNull)
// below the ConnectionScope. The route's exit (close the application) is
// the exitRequested() signal; connect it to the row's GateExit.

#include <QMetaObject>
#include <optional>

#include "core/connection/screens/gate_parts.h"

namespace qk {

class Connection;
class QkButton;
struct BrandPack;

enum class CannotVerifyPhase { shown, checking, networkDown, stillFailing };

class CannotVerifyScreen : public GateScreen {
  Q_OBJECT
 public:
  // `brand` may be null and must outlive the screen.
  explicit CannotVerifyScreen(std::optional<CannotVerifyPhase> initialPhase = std::nullopt,
                              const BrandPack* brand = nullptr, QWidget* parent = nullptr);
  ~CannotVerifyScreen() override;

  CannotVerifyPhase phase() const { return _phase; }
  void retry();

  QkButton* retryButton() const { return _retry; }
  QkButton* exitButton() const { return _exit; }
  GateStatusLine* statusLine() const { return _status; }

 signals:
  void exitRequested();

 protected:
  void build(QVBoxLayout* column) override;

 private:
  void onState();
  void setPhase(CannotVerifyPhase phase);
  void sync();

  const BrandPack* _brand;
  CannotVerifyPhase _phase;
  Connection* _connection = nullptr;
  QMetaObject::Connection _listener;
  QkButton* _retry = nullptr;
  QkButton* _exit = nullptr;
  GateStatusLine* _status = nullptr;
};

}  // namespace qk
