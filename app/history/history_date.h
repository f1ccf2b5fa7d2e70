#pragma once

#include <QDate>
#include <QString>

namespace qk {

// A local date as year (not padded), ".", two-digit month, ".", two-digit day.
QString formatHistoryDate(const QDate& date);

}  // namespace qk
