#pragma once

class QWidget;

namespace qk {

class QkFocusRing;

// Rings `target` with the kit's focus ring (radius, gap as QkFocusRing takes
// them) while it holds the keyboard focus and the highlight is the
// keyboard's; for focusable controls that draw no ring of their own. The ring
// goes with the target.
QkFocusRing* qkRingOnFocus(QWidget* target, double radius, double gap);

}  // namespace qk
