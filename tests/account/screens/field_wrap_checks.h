#pragma once

// Checks that a field message wrapping onto more lines pushes the controls
// under its field down instead of overlapping them, on any shown screen.

#include <QRect>
#include <QWidget>
#include <gtest/gtest.h>

#include "account/screens/mfa_parts.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_input.h"
#include "support/qt_wait.h"

namespace qk::test {

inline const QString kWrappingMessageEn = QStringLiteral(
    "Add a capital letter, a small letter, a number and a symbol. Very common passwords are refused.");
inline const QString kWrappingMessageZh =
    QStringLiteral("請加入大寫字母、小寫字母、數字及符號。極常見的密碼會被拒絕，請選擇另一個。");

// Every shown message has room for all its lines inside its field, and no
// field overlaps the parts beside it in its column. Returns the number of
// messages checked.
inline int expectMessagesHaveRoom(QWidget* root) {
  int checked = 0;
  for (QkFieldMessage* m : root->findChildren<QkFieldMessage*>()) {
    if (!m->isVisible()) continue;
    ++checked;
    const std::string what = m->message().toStdString();
    EXPECT_GE(m->height(), m->heightForWidth(m->width())) << what;
    QWidget* field = m->parentWidget();
    EXPECT_TRUE(QRect(QPoint(), field->size()).contains(m->geometry())) << what << ": clipped by its field";
    QWidget* column = field->parentWidget();
    if (!column) continue;
    for (QObject* o : column->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w == field || w->isWindow() || !w->isVisible()) continue;
      if (w->objectName() == QLatin1String("qk-field-glow")) continue;  // drawn round the box on purpose
      EXPECT_FALSE(w->geometry().intersects(field->geometry()))
          << what << ": field overlaps " << w->metaObject()->className() << " "
          << w->objectName().toStdString();
    }
  }
  return checked;
}

// Gives every shown field under `root` the message `message`, lets the
// layouts settle and checks them. Returns the number of messages checked.
inline int expectWrappedMessagesPushDown(QWidget* root, const QString& message) {
  for (QkTextInput* f : root->findChildren<QkTextInput*>())
    if (f->isVisible()) f->setMessage(message, QkSeverity::neutral);
  for (MfaCodeField* f : root->findChildren<MfaCodeField*>())
    if (f->isVisible()) f->setError(message);
  pump(30);
  int wrapped = 0;
  for (QkFieldMessage* m : root->findChildren<QkFieldMessage*>())
    if (m->isVisible() && m->heightForWidth(m->width()) > m->sizeHint().height()) ++wrapped;
  EXPECT_GT(wrapped, 0) << "no message wraps at this width";
  return expectMessagesHaveRoom(root);
}

}  // namespace qk::test
