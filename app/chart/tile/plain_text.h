#pragma once

// Texts from the gateway or the user shown as they are: a tooltip never
// reads them as markup and a menu entry never takes "&" as a mnemonic.

#include <QString>

namespace qk {

// A tooltip text that Qt draws exactly as `text`.
QString plainToolTip(const QString& text);
// A menu entry text that shows exactly `text`.
QString plainMenuText(QString text);

}  // namespace qk
