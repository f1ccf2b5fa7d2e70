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
// font changed, for as long as `widget` lives (not at once). `refresh` may
// rebuild the widget's own children; it must not delete other widgets (use
// deleteLater for those).
void qkFollowTexts(QWidget* widget, std::function<void()> refresh);

// Rebuilds the content of `container` for a new language: deletes its child
// widgets and layout, runs `build`, and gives back what the user had done in
// it: the text and cursor of every named line edit and the keyboard focus,
// found again by object name.
void qkRebuildKeeping(QWidget* container, const std::function<void()>& build);

}  // namespace qk
