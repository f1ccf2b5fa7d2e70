#pragma once

#include <QDate>
#include <QString>

namespace qk {

// A date as year (not padded), ".", two-digit month, ".", two-digit day:
// 2024.06.03.
QString formatHistoryDate(const QDate& date);

}  // namespace qk
