#pragma once

namespace qk {

// Announces the kit's pressable widgets to assistive technology as buttons
// (chips and chosen rows as selected ones). Installed once.
void qkInstallAccessibility();

}  // namespace qk
