#pragma once

// Turns password-reset links that reach the process (its command line, or a
// later start handing one over) into the "/reset-password" gate, keeping
// one link back until the root state is attached.

#include <QString>
#include <optional>

namespace qk {

class GateHost;

// Stores the link's token as the pending reset token and shows
// "/reset-password"; false (nothing shown) when `text` is no reset link.
bool openResetLink(GateHost& root, const QString& text);

class ResetLinkCatcher {
 public:
  // The one catcher of the process, created at first use.
  static ResetLinkCatcher& instance();

  // Keeps the start link when it is a reset link.
  void install(const std::optional<QString>& startLink);
  // A link that arrived while running: a reset link opens now when a root
  // is attached, else waits. True when the link was taken (a reset link, or
  // any "qk" link, which is consumed and dropped).
  bool received(const QString& text);
  // The root attaches after its first frame; a waiting link opens then.
  void attach(GateHost& root);
  // Forgets the root only when it is the one attached.
  void detach(GateHost& root);

  const std::optional<QString>& pending() const { return _pending; }
  void resetForTests();

 private:
  std::optional<QString> _pending;
  GateHost* _root = nullptr;
};

}  // namespace qk
