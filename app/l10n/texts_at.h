#pragma once

// The one way a widget reads its texts, and the one way a screen built once
// follows a language or numbers-font change: by applying its texts again to
// the widgets it already has.

#include <functional>

#include "l10n/app_localizations.h"

class QWidget;

namespace qk {

// The catalogue in force at `widget`: its nearest localization scope's, or
// English where there is none (a widget not yet placed under a root).
const AppLocalizations& textsAt(const QWidget* widget);
const AppLocalizations& englishTexts();

// Calls `apply` with the texts in force at `widget` now, and again on every
// language or numbers-font change that reaches `widget`, and when `widget`
// is moved or shown under another scope than it last took its texts from,
// for as long as it lives. `apply`
// sets texts and fonts on widgets that stay; it never deletes or rebuilds
// them, so typed text, selection, focus and scroll are kept.
void qkBindTexts(QWidget* widget, std::function<void(const AppLocalizations&)> apply);

// One widget's one text: `set(widget, text(texts))` now and on every change.
template <class W, class Text>
void qkBindText(W* widget, Text text) {
  qkBindTexts(widget, [widget, text](const AppLocalizations& l) { widget->setText(text(l)); });
}

}  // namespace qk
