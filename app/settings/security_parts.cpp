/*
 * Builds the text views and icon widgets of the settings panes and changes them in place. paneText
 * marks a live text through its accessible description, and setPaneText reads that mark back to
 * decide whether to announce new words. The views are made without a parent, so the caller has to
 * place them in a layout.
 */
#include "settings/security_parts.h"

#include <QAccessible>
#include <QDateTime>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "core/update/update_banner.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {


QString paneDateTime(const AppLocalizations& l10n, int64_t utcUs) {
  // Integer division drops the part below a millisecond: 1999 microseconds give 1.
  return updateBannerDate(l10n, QDateTime::fromMSecsSinceEpoch(utcUs / 1000, Qt::UTC).toLocalTime());
}

QkTextView* paneText(const QString& text, const QString& key, double size, QkColorRole role, bool live, int weight) {
  auto* view = new QkTextView(text, QkText::ui(size, {.color = {}, .height = 1.4, .letterSpacingEm = 0, .weight = weight}),
                              role);
  view->setObjectName(key);
  if (live) {
    view->setAccessibleName(text);
    view->setAccessibleDescription(QStringLiteral("live"));
    QAccessibleEvent ev(view, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
  }
  return view;
}

void setPaneText(QkTextView* view, const QString& text) {
  // Equal words return early, so a refresh that changes nothing does not announce the note again.
  if (!view || view->plainText() == text) return;
  view->setText(text);
  if (view->accessibleDescription() != QLatin1String("live")) return;
  view->setAccessibleName(text);
  QAccessibleEvent ev(view, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&ev);
}

PaneIcon::PaneIcon(char32_t glyph, double size, QkColorRole role, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _size(size), _role(role) {
  setFixedSize(sizeHint());
}

void PaneIcon::setGlyph(char32_t glyph, QkColorRole role) {
  // The size stays as constructed, so a new glyph needs only a repaint.
  if (_glyph == glyph && _role == role) return;
  _glyph = glyph;
  _role = role;
  update();
}

void PaneIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  qkDrawIcon(p, QRectF(rect()), _glyph, _size, QkStyleContext::qk(this).color(_role));
}

}  // namespace qk
