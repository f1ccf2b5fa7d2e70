#pragma once

// How built screens follow the interface language and the numbers font.
//
// A language change reaches every widget below the localization scope as
// Qt's QEvent::LanguageChange (the scope sends it to its host widget, and
// QWidget passes it on to every child, parents first). A numbers-font change
// reaches every widget of the program as the event numberFontChange(),
// parents first as well. A screen sees both through qkFollowTexts; a kit
// widget that holds a number style re-takes it in its own event handler.

#include <QEvent>
#include <functional>

class QWidget;

namespace qk {

namespace live_texts {

// The event sent to every widget after the numbers font changed.
QEvent::Type numberFontChange();
// A language change or a numbers-font change.
bool isTextsChange(const QEvent* event);
// Sends QEvent::LanguageChange to `root` and so to everything below it.
void sendLanguageChange(QWidget* root);
// Sends numberFontChange() to every widget of the program, a parent before
// its children; a widget deleted by an earlier handler is skipped.
void sendNumberFontChange();

}  // namespace live_texts

// Calls `refresh` whenever the language in force at `widget` or the numbers
// font changed, for as long as `widget` lives (not at once). `refresh`
// applies texts and fonts to the widgets that are there (see qkBindTexts).
void qkFollowTexts(QWidget* widget, std::function<void()> refresh);

}  // namespace qk
