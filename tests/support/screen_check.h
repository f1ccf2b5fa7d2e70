#pragma once

// The check every screenshot test runs on what it drew: every visible text
// fits its widget (unless the widget elides by design), no two visible
// siblings laid out together overlap, nothing lies outside the window, every
// icon glyph drawn exists in the icon font, and the image is not blank.

#include <QImage>
#include <QStringList>

class QWidget;

namespace qk::test {

// Grabs `root` and lists what is wrong with the drawn screen; empty when
// nothing is.
QStringList screenProblems(QWidget* root, QImage* image = nullptr);

// Grabs `root`, fails the running test with every problem found, and gives
// the image (to save as the screenshot).
QImage checkedGrab(QWidget* root);

}  // namespace qk::test
