#pragma once

// The wire form of the concealed-clipboard channel, shared by the
// application (which calls it) and the runner (whose handler answers it).

#include <cstdint>

namespace qk {

inline constexpr const char* kSensitiveClipboardChannel = "qk/sensitive_clipboard";
// The MIME entry clipboard managers honour as "do not keep this".
inline constexpr const char* kConcealedMimeType = "x-kde-passwordManagerHint";
inline constexpr const char* kConcealedMimeValue = "secret";
// The clear delay when a call gives none, or no number.
inline constexpr int64_t kDefaultClipboardClearMs = 60000;
// The longest clear delay honoured; longer ones are cut to it so the timer
// cannot overflow.
inline constexpr int64_t kMaximumClipboardClearMs = 24LL * 60 * 60 * 1000;

}  // namespace qk
