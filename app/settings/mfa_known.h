#pragma once

namespace qk {

// What this run learned about an account's two-step verification; unknown
// for an account nothing was learned about.
enum class MfaKnown { unknown, on, off };

}  // namespace qk
