#pragma once

// Small pieces the notification centre and the alerts screen share.

#include <QString>
#include <cstdint>

class QScrollArea;
class QWidget;

namespace qk {

// A moment in local time: "HH:mm:ss" on the local day of `nowUs`, else the
// date as formatHistoryDate, a blank and "HH:mm".
QString localTimeOrDate(int64_t us, int64_t nowUs);

// A frameless scroll area named `key` filling `screen` (which takes it).
QScrollArea* fillWithScroll(QWidget* screen, const QString& key);

}  // namespace qk
