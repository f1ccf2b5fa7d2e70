#pragma once

// The values the update controller publishes and the banner shows.

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace qk {

enum class UpdateUrgency { immediate, flexible };
enum class UpdateAction { updateInApp, openWebsite, openDownloadPage, openAppStore };
enum class FlexibleState { idle, downloading, ready };
enum class UpdateBannerKind { none, optional, requiredFrom, requiredNow, downloading, ready, failed, whatsNew };

// "none", "optional", "requiredFrom", ...
QString updateBannerKindName(UpdateBannerKind kind);

struct UpdateBannerState {
  UpdateBannerKind kind = UpdateBannerKind::none;
  QString version;
  std::optional<int64_t> requiredFromUs;
  std::optional<QString> link;  // to open by hand after a failed start
  QString whatsNewVersion;
  UpdateAction action = UpdateAction::openWebsite;
  bool openFailed = false;
  bool operator==(const UpdateBannerState&) const = default;
};

// When the optional banner was last decided, and for which version.
struct BannerShown {
  QString version;
  int64_t atMs = 0;  // UTC ms since the epoch
  bool operator==(const BannerShown&) const = default;

  // {"v":"1.2.0","at":1767225600000}
  QString encode() const;
  static std::optional<BannerShown> decode(const QString& json);
};

struct UpdateStep {
  bool opened = true;
  QString message;  // why it failed
  static UpdateStep stepOpened() { return {true, {}}; }
  static UpdateStep stepFailed(QString message) { return {false, std::move(message)}; }
};

class VersionCheckFailed : public std::exception {
 public:
  explicit VersionCheckFailed(QString message)
      : _message(std::move(message)), _what(toString().toStdString()) {}
  const QString& message() const { return _message; }
  QString toString() const { return QStringLiteral("VersionCheckFailed: ") + _message; }
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _message;
  std::string _what;
};

}  // namespace qk
