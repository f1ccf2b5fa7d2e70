#pragma once

class QAbstractButton;

namespace qk {

// Announces `button` to assistive technology as a button that is selected
// or not (a chosen timeframe, style or tool).
void markSelectable(QAbstractButton* button, bool selected);

}  // namespace qk
