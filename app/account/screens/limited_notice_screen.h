#pragma once

// "/limited-notice": no new accounts are taken now; existing clients can
// log in.
//
// Created by the route table as
//   new LimitedNoticeScreen(brandPackOrNull)
// navigateTo("/login") is the "Log in" button; exitRequested() is the
// route's exit ("Close", which closes the application).

#include "core/connection/screens/gate_parts.h"

namespace qk {

class QkButton;
struct BrandPack;

class LimitedNoticeScreen : public GateScreen {
  Q_OBJECT
 public:
  // `brand` may be null and must outlive the screen.
  explicit LimitedNoticeScreen(const BrandPack* brand = nullptr, QWidget* parent = nullptr);
  QkButton* logInButton() const { return _logIn; }
  QkButton* closeButton() const { return _close; }

 signals:
  void navigateTo(const QString& path);
  void exitRequested();

 protected:
  void build(QVBoxLayout* column) override;

 private:
  const BrandPack* _brand;
  QkButton* _logIn = nullptr;
  QkButton* _close = nullptr;
};

}  // namespace qk
