#pragma once

#include <QString>

class QWidget;

namespace qk {

// Tells assistive technology what the market watch's painted parts are: a
// quote row is one button (selected when selected, activated to trade), a
// section header is a heading, and every column head of the quote header is
// a node of its own with a "Columns" action (the swap head a button).
// Installed once.
void installMarketAccessibility();

// Marks the quote table (the widget that holds the keyboard focus).
inline constexpr const char* kMarketTableMarker = "_qk_market_table";
// Sends a focus event for the selected row when the focus is on the table
// and the row differs from the one last announced (kept in `announced`).
void announceMarketRowFocus(QWidget* table, QWidget* selectedRow, QString* announced);

}  // namespace qk
