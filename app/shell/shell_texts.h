#pragma once

// How the window frame's parts follow a language change.

#include <functional>

#include "l10n/texts_at.h"

class QWidget;

namespace qk {

// Kept only for the history, alerts and notifications views until they read
// textsAt themselves.
inline const AppLocalizations& shellTexts(const QWidget* place) { return textsAt(place); }
// Calls `refresh` whenever the texts in force at `widget` change.
void followShellTexts(QWidget* widget, std::function<void()> refresh);

}  // namespace qk
