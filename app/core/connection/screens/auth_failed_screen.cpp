/*
 * Builds the screen shown after a failed sign-in check: a title, a body text and two buttons
 * stacked in one column. Retry goes straight to the connection, while closing is only signalled
 * through exitRequested and left to whoever listens. The texts are set once while building and
 * again through the binding at the end.
 */
#include "core/connection/screens/auth_failed_screen.h"
#include "l10n/texts_at.h"

#include <QVBoxLayout>

#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

AuthFailedScreen::AuthFailedScreen(QWidget* parent) : GateScreen(parent) {
  setObjectName(QStringLiteral("auth-failed-screen"));
  setColumn(420, 24);
}

void AuthFailedScreen::build(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  auto* title = gateText(l.authFailedTitle(), 17, 700, QkColorRole::textPrimary, Qt::AlignHCenter, this);
  title->setObjectName(QStringLiteral("auth-failed-title"));
  column->addWidget(title);
  column->addSpacing(8);
  auto* body = gateText(l.authFailedBody(), 13, 400, QkColorRole::textSecondary, Qt::AlignHCenter, this);
  body->setObjectName(QStringLiteral("auth-failed-body"));
  column->addWidget(body);
  column->addSpacing(24);
  _retry = new QkButton(l.gateRetry(), QkButtonVariant::primary, this);
  _retry->setObjectName(QStringLiteral("auth-failed-retry"));
  _retry->setSizes(40, 14, 8);
  _retry->setExpand(true);
  // The connection is looked up at each press, not held from the time of building.
  _retry->setOnPressed([this] { ConnectionScope::of(this).connection().retry(); });
  column->addWidget(_retry);
  column->addSpacing(10);
  _exit = new QkButton(l.gateCloseApp(), QkButtonVariant::outlined, this);
  _exit->setObjectName(QStringLiteral("auth-failed-exit"));
  _exit->setSizes(40, 14, 8);
  _exit->setExpand(true);
  _exit->setOnPressed([this] { emit exitRequested(); });
  column->addWidget(_exit);
  // Title and body are captured as pointers because, unlike the buttons, they have no member to
  // reach them by. A text added above needs its line here too, or it keeps its first wording.
  qkBindTexts(this, [this, title, body](const AppLocalizations& t) {
    title->setText(t.authFailedTitle());
    body->setText(t.authFailedBody());
    _retry->setLabel(t.gateRetry());
    _exit->setLabel(t.gateCloseApp());
  });
}

}  // namespace qk
