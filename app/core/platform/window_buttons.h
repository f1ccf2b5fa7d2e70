#pragma once

// Where the platform's window buttons sit: over the program's own content
// (macOS, outside the public demo) or in a title bar of their own. Pages
// keep the strip and the inset clear of content.

#include <optional>

class QWidget;

namespace qk {

// The platform's window buttons lie over the program's own content.
bool windowButtonsOverContent(const QWidget* context);
// Lays the pages out as where the buttons lie over the content, or not,
// whatever the platform (tests); none: the platform decides.
void debugSetWindowButtonsOverContent(std::optional<bool> over);
double windowButtonsStrip(const QWidget* context);
double windowButtonsInset(const QWidget* context);

}  // namespace qk
