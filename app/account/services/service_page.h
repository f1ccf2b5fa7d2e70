#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace qk {

// Shows `page` over the nearest navigator (else the window) and finishes
// when the page is deleted.
QCoro::Task<void> showServicePage(QWidget* context, QWidget* page);

// The centred column of at most 560 that the service pages lay out in.
QWidget* servicePageColumn(QWidget* content, QWidget* parent);

class QkSubScreen;
// Sets the page title again (after a language change).
void retitleServicePage(QkSubScreen* frame, const QString& title);

}  // namespace qk
