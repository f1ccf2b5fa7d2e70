/*
 * Draws the rows that offer a symbol to add or show again, and the footer that starts adding one.
 * Both are pressable widgets that paint themselves from the current theme and texts and forward a
 * tap to the callback given at construction. Bound text callbacks renew the accessible names and
 * ask for a repaint, while visible wording is looked up during painting.
 */
#include "market/view/offer_rows.h"
#include "market/view/fading_line.h"
#include "l10n/texts_at.h"

#include <QPainter>
#include <cmath>

#include "core/outside_text.h"
#include "l10n/app_localizations.h"
#include "market/view/market_icons.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

// The hidden flag is fixed for the row's life and picks the accessible name, the pill's wording
// and its icon, so a symbol whose state changes needs a new row.
AddSymbolRow::AddSymbolRow(const v0::SymbolBrief& brief, bool hidden, double height, std::function<void()> onTap,
                           QWidget* parent)
    : QkPressable(parent), _brief(brief), _hidden(hidden), _onTap(std::move(onTap)) {
  const QString name = QString::fromStdString(brief.name());
  setObjectName(QStringLiteral("watchlist-add-") + name);
  setFixedHeight(int(height));
  setCursor(Qt::PointingHandCursor);
  // The name is captured by copy because the callback can run after the constructor's locals are
  // gone.
  qkBindTexts(this, [this, name](const AppLocalizations& l) {
    setAccessibleName(_hidden ? l.mwShowSymbol(name) : l.mwAddSymbolTo(name));
    update();
  });
}

void AddSymbolRow::onTap() {
  if (_onTap) _onTap();
}

void AddSymbolRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QkColorTokens& t = QkStyleContext::qk(this);
  p.fillRect(rect(), isPressedDown() ? t.color(QkColorRole::surfaceRaised) : t.color(QkColorRole::surface));
  QColor border = t.color(QkColorRole::divider);
  // Scales the theme's own alpha instead of replacing it, so an already translucent divider colour
  // gets fainter still.
  border.setAlphaF(border.alphaF() * 0.55);
  p.fillRect(QRectF(0, height() - 1, width(), 1), border);
  const AppLocalizations& l = textsAt(this);
  // The pill at the right.
  const QString pill = _hidden ? l.mwMenuShow() : l.mwAdd();
  const QkTextStyle pillStyle = QkText::ui(11.5, {.weight = 500});
  // Left inset, icon, gap, text and right inset; the text therefore starts 23 pixels in, the
  // offset used below. A 30-pixel text gives a pill 60 wide.
  const double pillW = 7 + 12 + 4 + pillStyle.width(pill) + 7;
  const QRectF pillBox(width() - 10 - pillW, (height() - 22) / 2.0, pillW, 22);
  p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset centres the 1-pixel pen on whole pixels, keeping the outline sharp and
  // inside the box.
  p.drawRoundedRect(pillBox.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.setFont(QkFonts::iconFont(12));
  p.setPen(t.color(QkColorRole::accent));
  const char32_t icon = _hidden ? market_icons::show : market_icons::plus;
  p.drawText(QRectF(pillBox.left() + 7, pillBox.top(), 12, 22), Qt::AlignCenter, QString::fromUcs4(&icon, 1));
  pillStyle.drawIn(p, QRectF(pillBox.left() + 23, pillBox.top(), pillStyle.width(pill), 22), pill,
                   t.color(QkColorRole::accent), Qt::AlignLeft);
  // Name (fading when too long) and description (elided): outside texts,
  // drawn as plain text.
  const QkTextStyle nameStyle = QkText::ui(12, {.weight = 600});
  const QString name = neutralisedBidi(QString::fromStdString(_brief.name()));
  // The width is measured on the same converted name that is drawn, so the fade is judged by the
  // text on screen.
  drawFadingLine(p, nameStyle, QRectF(12, 0, 60, height()), name, nameStyle.width(name),
                 t.color(QkColorRole::textPrimary));
  const QkTextStyle descStyle = QkText::ui(11.5);
  const double descLeft = 12 + 60 + 4;
  // The description fills the space between the 60-pixel name slot and the pill. In a row 300 wide
  // with a 60-pixel pill, the pill starts at 230, leaving 230 - 8 - 76 = 146. A narrow row gives
  // zero, not a negative width.
  const double descW = std::max(0.0, pillBox.left() - 8 - descLeft);
  const QString desc = QFontMetricsF(descStyle.font)
                           .elidedText(QString::fromStdString(_brief.description()), Qt::ElideRight, descW);
  descStyle.drawIn(p, QRectF(descLeft, 0, descW, height()), desc, t.color(QkColorRole::textSecondary), Qt::AlignLeft);
}

AddSymbolFooter::AddSymbolFooter(std::function<void()> onTap, QWidget* parent)
    : QkPressable(parent), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("add-symbol-footer"));
  setCursor(Qt::PointingHandCursor);
  qkBindTexts(this, [this](const AppLocalizations& l) {
    setAccessibleName(l.mwAddSymbol());
    updateGeometry();
    update();
  });
}

QSize AddSymbolFooter::sizeHint() const {
  // One text line, 16 pixels of padding and 1 for the divider drawn along the top edge: a line
  // height of 17.2 gives 18 + 17 = 35.
  return {200, int(std::ceil(QkText::ui(13, {.weight = 500}).lineHeight())) + 16 + 1};
}

void AddSymbolFooter::onTap() {
  if (_onTap) _onTap();
}

void AddSymbolFooter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QkColorTokens& t = QkStyleContext::qk(this);
  p.fillRect(rect(), isPressedDown() ? t.color(QkColorRole::surfaceRaised) : t.color(QkColorRole::surface));
  p.fillRect(QRectF(0, 0, width(), 1), t.color(QkColorRole::divider));
  p.setFont(QkFonts::iconFont(14));
  p.setPen(t.color(QkColorRole::accent));
  p.drawText(QRectF(12, 0, 14, height()), Qt::AlignCenter, QString::fromUcs4(&market_icons::plus, 1));
  const QString text = textsAt(this).mwAddSymbol();
  const QkTextStyle s = QkText::ui(13, {.weight = 500});
  // Starts after the inset, icon and gap, at 32; the 2 extra pixels leave slack beyond the
  // measured width.
  s.drawIn(p, QRectF(12 + 14 + 6, 0, s.width(text) + 2, height()), text, t.color(QkColorRole::accent), Qt::AlignLeft);
}

}  // namespace qk
