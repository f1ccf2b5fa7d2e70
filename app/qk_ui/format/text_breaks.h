#pragma once

#include <QString>

namespace qk {

// `text` with its line-break chances where a reader expects them, for
// drawing only: a file path may break after each folder separator (and not
// inside a file name at its hyphens), and a phone number or an e-mail
// address never breaks. Only invisible characters are added.
QString qkBreakFriendly(const QString& text);

}  // namespace qk
