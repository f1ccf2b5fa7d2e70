#pragma once

#include <QLabel>
#include <functional>

#include "qk_ui/components/qk_lifetime.h"

namespace qk {

// A label whose text is a secret (a two-step key, recovery codes). The text
// stays selectable by mouse and keyboard, but every copy of the selection
// (the copy keys) goes through the concealed copy, and none reaches the
// ordinary clipboard, the X11 primary selection or a drag. It offers no
// context menu.
class SensitiveLabel : public QLabel {
  Q_OBJECT
 public:
  explicit SensitiveLabel(const QString& text = QString(), QWidget* parent = nullptr);

  // How a copy of the selection went: true when it is on the clipboard.
  std::function<void(bool)> onCopied;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void copySelection();

  QkLifetime _life;
};

}  // namespace qk
