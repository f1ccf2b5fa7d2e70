#pragma once

#include <QString>
#include <string>

namespace qk {

// Outside text (a symbol's name or description from the gateway) as it may
// be shown: each bidirectional control (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) becomes U+FFFD, so an override cannot make
// "DSUROUE" read as "EUORUSD", and the reader sees that something was there.
QString neutralisedBidi(const QString& text);
// The same for a UTF-8 wire text; the text itself when it holds none.
std::string neutralisedBidiUtf8(const std::string& text);

}  // namespace qk
