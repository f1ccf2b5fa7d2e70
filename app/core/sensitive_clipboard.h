#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace qk {

// How long a concealed copy stays on the clipboard.
inline constexpr int kSensitiveClearAfterMs = 60000;

// Puts a secret (recovery codes, an enrolment secret, a private key) on the
// clipboard as concealed content that is cleared after 60 s, through the
// native "qk/sensitive_clipboard" channel. True when the text is on the
// clipboard. Where no concealed copy can be made (no handler for the
// channel, or the platform refuses) nothing is copied and the answer is
// false, so the caller can tell the user to write it down instead. Throws
// only when the handler does not know the method.
QCoro::Task<bool> copySensitive(QString text);

}  // namespace qk
