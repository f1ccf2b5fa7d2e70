#pragma once

// Small building blocks shared by the Security, Devices and API keys panes.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

class AppLocalizations;
class QkTextView;
struct QkTextStyle;

// A text made in the language in force when it is shown.
using TextOf = std::function<QString(const AppLocalizations&)>;


// A UTC time in local time: the texts' medium date and 24-hour time.
QString paneDateTime(const AppLocalizations& l10n, int64_t utcUs);

// A wrapping text with an object name; `live` marks it for assistive
// technology as a note to announce.
QkTextView* paneText(const QString& text, const QString& key, double size = 13,
                     QkColorRole role = QkColorRole::textPrimary, bool live = false, int weight = 400);

// New words for a text made by paneText; a live one is announced again
// when its words change.
void setPaneText(QkTextView* view, const QString& text);

// One icon glyph of the kit's icon font, in a colour role.
class PaneIcon : public QWidget {
  Q_OBJECT
 public:
  PaneIcon(char32_t glyph, double size, QkColorRole role, QWidget* parent = nullptr);
  char32_t glyph() const { return _glyph; }
  void setGlyph(char32_t glyph, QkColorRole role);
  QSize sizeHint() const override { return {int(_size) + 4, int(_size) + 4}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t _glyph;
  double _size;
  QkColorRole _role;
};

}  // namespace qk
