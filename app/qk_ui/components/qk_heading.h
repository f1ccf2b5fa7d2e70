#pragma once

class QWidget;

namespace qk {

// Announces `widget` to assistive technology as a heading.
void qkMarkHeading(QWidget* widget);
bool qkIsHeading(const QWidget* widget);

}  // namespace qk
