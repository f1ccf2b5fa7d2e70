/*
 * Passes reset links to the attached root, or holds one in a single slot until a root arrives.
 * install() and received() fill that slot, where a newer link replaces an older one, and attach()
 * empties it.
 */
#include "core/deep_link/reset_link_catcher.h"

#include <QUrl>

#include "core/deep_link/reset_link.h"
#include "core/routing/gate_routes.h"

namespace qk {

bool openResetLink(GateHost& root, const QString& text) {
  const std::optional<QString> token = parseResetLink(text);
  if (!token) return false;
  pendingResetToken() = *token;
  root.navigateTo(gate_paths::resetPassword);
  return true;
}

ResetLinkCatcher& ResetLinkCatcher::instance() {
  static ResetLinkCatcher catcher;
  return catcher;
}

void ResetLinkCatcher::install(const std::optional<QString>& startLink) {
  if (startLink && parseResetLink(*startLink)) _pending = *startLink;
}

bool ResetLinkCatcher::received(const QString& text) {
  if (parseResetLink(text)) {
    if (_root) {
      openResetLink(*_root, text);
    } else {
      _pending = text;
    }
    return true;
  }
  return QUrl(text.trimmed()).scheme().compare(QStringLiteral("qk"), Qt::CaseInsensitive) == 0;
}

void ResetLinkCatcher::attach(GateHost& root) {
  _root = &root;
  // A moved-from optional still counts as holding a value, so without the reset the next attach
  // would try to open a link again.
  std::optional<QString> waiting = std::move(_pending);
  _pending.reset();
  if (waiting) openResetLink(root, *waiting);
}

void ResetLinkCatcher::detach(GateHost& root) {
  // A root that leaves after its successor attached must not clear the successor.
  if (_root == &root) _root = nullptr;
}

void ResetLinkCatcher::resetForTests() {
  _pending.reset();
  _root = nullptr;
}

}  // namespace qk
