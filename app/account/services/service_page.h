#pragma once

#include <qcoro/qcorotask.h>

class QLayout;
class QWidget;

namespace qk {

// Shows `page` over the nearest navigator (else the window) and finishes
// when the page is deleted.
QCoro::Task<void> showServicePage(QWidget* context, QWidget* page);

// The centred column of at most 560 that the service pages lay out in.
QWidget* servicePageColumn(QWidget* content, QWidget* parent);

// Empties a layout that is built again: its widgets leave the tree at once
// (so lookups by name find only the new ones) and are deleted later.
void clearServiceLayout(QLayout* layout);

}  // namespace qk
