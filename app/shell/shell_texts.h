#pragma once

// Texts of the window frame and how its parts follow a language change.

#include <functional>

class QWidget;

namespace qk {

class AppLocalizations;

// The texts in force at `place`; English below no scope.
const AppLocalizations& shellTexts(const QWidget* place);
// True when the texts at `place` are exactly the Traditional Chinese ones.
bool shellTextsAreZhHant(const QWidget* place);
// The language known at `place` at all (a scope lies above).
bool shellTextsKnown(const QWidget* place);
// Calls `refresh` whenever the texts in force at `widget` change.
void followShellTexts(QWidget* widget, std::function<void()> refresh);

}  // namespace qk
