#pragma once

namespace qk {

// Tells assistive technology what the market watch's painted parts are: a
// quote row is one button (selected when selected, activated to trade), a
// section header is a heading, and every column head of the quote header is
// a node of its own with a "Columns" action (the swap head a button).
// Installed once.
void installMarketAccessibility();

}  // namespace qk
