#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace qk {

// Replaces what assistive technology reads for a kit text or banner: a live
// region whose drawn text holds a running count reads without it, so it is
// not announced every time the count moves. None reads the drawn text again.
// Takes effect at the widget's next text.
void qkSetSpokenText(QWidget* w, std::optional<QString> spoken);
std::optional<QString> qkSpokenTextOf(const QWidget* w);

}  // namespace qk
