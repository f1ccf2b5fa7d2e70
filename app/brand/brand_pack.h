#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <stdexcept>
#include <utility>
#include <qcoro/qcorotask.h>

namespace qk {

// Why a brand pack was refused. what() is the message (UTF-8).
class BrandPackError : public std::runtime_error {
 public:
  explicit BrandPackError(const QString& message)
      : std::runtime_error(message.toStdString()), _message(message) {}
  const QString& message() const { return _message; }

 private:
  QString _message;
};

// The pack breaks one of its rules; the message names the key and the problem.
class BrandPackFormatError : public BrandPackError {
 public:
  using BrandPackError::BrandPackError;
};

// A value that must be text is not.
class BrandPackTypeError : public BrandPackError {
 public:
  using BrandPackError::BrandPackError;
};

// The file is not TOML. Only the position is kept: the text around it may
// hold anything, and the message ends up in the log.
class BrandPackSyntaxError : public BrandPackError {
 public:
  BrandPackSyntaxError(int line, int column);
  int line() const { return _line; }
  int column() const { return _column; }

 private:
  int _line;
  int _column;
};

// The shipped file is missing or unreadable.
class BrandPackMissing : public BrandPackError {
 public:
  using BrandPackError::BrandPackError;
};

// The brand's palette as the pack names it: a built-in palette and the
// colours it replaces per theme, in file order. The theme turns it into its
// own palette type.
struct BrandPalette {
  QString name = QStringLiteral("current");
  QList<std::pair<QString, QRgb>> darkOverrides;
  QList<std::pair<QString, QRgb>> lightOverrides;
  friend bool operator==(const BrandPalette&, const BrandPalette&) = default;
};

// Everything that names the broker or points to it. Immutable after load;
// an unset text is empty.
struct BrandPack {
  static inline const QString kAsset = QStringLiteral(":/assets/brand/orlix-demo/brand.toml");

  QString id;
  QString displayName;
  QRgb accentColor = 0;  // opaque, 0xFFRRGGBB
  QString supportEmail;
  QString supportPhone;
  QString supportWebsite;
  QString iosAppId;
  QString androidPackageId;
  QString downloadUrl;
  QString privacyUrl;
  QString termsUrl;
  QString logo;
  BrandPalette palette;

  // Reads the shipped pack and parses it; every failure propagates.
  static QCoro::Task<BrandPack> load(QString asset = kAsset);
  // Validates a pack's text, stopping at the first problem.
  static BrandPack parse(const QString& text);

  friend bool operator==(const BrandPack&, const BrandPack&) = default;
};

}  // namespace qk
