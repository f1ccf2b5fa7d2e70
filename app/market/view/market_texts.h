#pragma once

class QWidget;

namespace qk {

class AppLocalizations;

// The texts of the nearest localization scope; English without one.
const AppLocalizations& marketTextsAt(const QWidget* place);
// True when those texts are the Traditional Chinese ones.
bool traditionalChineseAt(const QWidget* place);

}  // namespace qk
