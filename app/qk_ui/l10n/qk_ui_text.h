#pragma once

#include <QString>

class QWidget;

namespace qk {

// The UI kit's own texts. Exactly two instances exist: english() and
// traditionalChinese().
class QkUiText {
 public:
  const QString switchToLightLabel;
  const QString switchToDarkLabel;
  const QString sentenceEnd;  // "." or "。"
  const QString sentenceGap;  // " " or ""

  static const QkUiText& english();
  static const QkUiText& traditionalChinese();

  // The record for the locale of the nearest localization scope: Traditional
  // Chinese for zh with script Hant, English otherwise and without a scope.
  static const QkUiText& of(const QWidget* widget);

  QkUiText(const QkUiText&) = delete;
  QkUiText& operator=(const QkUiText&) = delete;

 private:
  QkUiText(QString light, QString dark, QString end, QString gap);
};

}  // namespace qk
