#pragma once

#include <QString>
#include <cstdint>

namespace qk {

// UTC microseconds as the local date and time "yyyy.MM.dd HH:mm:ss"
// (24-hour clock).
QString formatDateTimeLocal(int64_t utcUs);

}  // namespace qk
