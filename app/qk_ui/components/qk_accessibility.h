#pragma once

namespace qk {

// Properties a widget sets to be announced as selected or checked (bool).
// A plain widget with the selected property set before it is first asked
// about is announced as a button.
inline constexpr const char* kQkSelected = "_qk_selected";
inline constexpr const char* kQkChecked = "_qk_checked";
// Whether a collapsible part is open (bool).
inline constexpr const char* kQkExpanded = "_qk_expanded";
// The role (a QAccessible::Role as int) a plain widget is announced with: a
// group, a dialog. Set before the widget is first asked about.
inline constexpr const char* kQkRole = "_qk_role";

// Announces the kit's pressable widgets to assistive technology as buttons
// (chips and chosen rows as selected ones). Installed once the application
// exists; a widget that uses the properties above calls it when it is made.
void qkInstallAccessibility();

}  // namespace qk
