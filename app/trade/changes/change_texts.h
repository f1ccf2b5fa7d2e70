#pragma once

// The texts of the modify dialog, the held-order cards and the account
// notices are held as English and Traditional Chinese pairs; the Chinese one
// shows exactly with the Traditional Chinese localizations.

#include <QString>

class QWidget;

namespace qk {

class AppLocalizations;

QString zhOr(const AppLocalizations& l10n, const char* en, const char* zh);
// With the localizations in force at `place` (English without a scope).
QString zhOr(const QWidget* place, const char* en, const char* zh);

}  // namespace qk
