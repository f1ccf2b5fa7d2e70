/*
 * Shows the registered licences as a list of components beside a read-only text view, either as a
 * dialog card or as a full page. The constructor reads the registry once, and choose() then builds
 * the text from that copy. The list is painted by hand: layoutRows stores the row tops, and
 * painting and mouse handling both find rows through packageRect. Whether _onClose is set tells
 * the two forms apart, for closing as well as for the colours.
 */
#include "qk_ui/legal/license_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
constexpr int kHeader = 56;
constexpr int kListWidth = 220;
constexpr int kRow = 34;
constexpr int kPad = 20;
}  // namespace

QkLicensePage::QkLicensePage(const QString& title, const QString& closeLabel, QWidget* parent)
    : QWidget(parent), _title(title) {
  setObjectName(QStringLiteral("licence-page"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  _entries = LicenseRegistry::entries();
  // Several entries may name one component; it gets a single row, at its first appearance.
  for (const LicenseEntry& e : _entries)
    for (const QString& p : e.packages)
      if (!_packages.contains(p)) _packages << p;
  _close = new QkIconButton(QkGlyph::close, closeLabel, this);
  _close->setObjectName(QStringLiteral("licence-close"));
  _close->setIconSize(16);
  _close->setOnPressed([this] {
    // Read at click time, so a later showAsFullPage call still takes effect.
    if (_onClose) _onClose();
    else popOwnRoute(this);
  });
  _text = new QPlainTextEdit(this);
  _text->setObjectName(QStringLiteral("licence-text"));
  _text->setReadOnly(true);
  _text->setFrameShape(QFrame::NoFrame);
  _text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  _text->document()->setDocumentMargin(0);
  _text->setFont(kit::ui(12.5, 400, 1.45).font);
  // Needs _text, whose palette it changes.
  applyTheme();
  qkOnThemeChange(this, [this] { applyTheme(); });
  layoutRows();
  // With no components, -1 leaves nothing chosen and the text empty.
  choose(_packages.isEmpty() ? -1 : 0);
}

void QkLicensePage::showAsFullPage(std::function<void()> onClose, int top) {
  _onClose = std::move(onClose);
  if (top != _top) {
    _top = top;
    // The widget's size has not changed, so Qt would send no resize event, yet everything hangs on
    // _top. The handler ignores its argument, so null will do.
    resizeEvent(nullptr);
  }
  // Setting _onClose switches the background role, so the palette has to be set again.
  applyTheme();
}

QString QkLicensePage::separator() { return QString(12, QChar(0x2500)); }

// Must run again whenever the list moves. With _top 0 the first row starts at 56 + 8 = 64; a text
// 18 high takes max(34, 34) = 34 and one 36 high takes 52, giving the tops 64, 98 and 150. Names
// are measured at weight 600, that of the chosen row, so choosing a row needs no new layout.
void QkLicensePage::layoutRows() {
  // A long component name wraps inside the list instead of running under the divider.
  const QFont font = kit::ui(13, 600).font;
  const QFontMetrics fm(font);
  // The 28 is the sum of the side insets in paintEvent: 8 beside the row, then 12 and 8 around its
  // text. Changing them there means changing it here.
  const int textWidth = listRect().width() - 28;
  _rowTops.clear();
  int y = listRect().top();
  for (const QString& name : _packages) {
    _rowTops << y;
    const int h = fm.boundingRect(QRect(0, 0, std::max(1, textWidth), 10000), Qt::TextWordWrap, name).height();
    y += std::max(kRow, h + 16);
  }
  // The extra last entry is the end of the last row, so packageRect can take each height as a
  // difference.
  _rowTops << y;
}

void QkLicensePage::applyTheme() {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPalette pal = _text->palette();
  // The text view must match what paintEvent fills behind it, or it would show as a box of another
  // colour.
  const QkColorRole back = _onClose ? QkColorRole::bg : QkColorRole::overlay;
  pal.setColor(QPalette::Base, t.color(back));
  pal.setColor(QPalette::Window, t.color(back));
  pal.setColor(QPalette::Text, t.color(QkColorRole::textSecondary));
  pal.setColor(QPalette::Highlight, QColor::fromRgba(qkMix(t.overlay, t.accentText, 0.3)));
  pal.setColor(QPalette::HighlightedText, t.color(QkColorRole::textPrimary));
  _text->setPalette(pal);
  _text->viewport()->setPalette(pal);
  update();
}

// An index outside the list is allowed and empties the text. Otherwise the texts of all entries
// naming the component are joined in registry order.
void QkLicensePage::choose(int index) {
  _current = index;
  QStringList parts;
  if (index >= 0 && index < _packages.size()) {
    const QString& name = _packages[index];
    for (const LicenseEntry& e : _entries)
      if (e.packages.contains(name)) parts << e.paragraphs().join(QStringLiteral("\n\n"));
  }
  // Plain text only: licence files are outside text.
  // A short rule: it never wraps onto a second line.
  _text->setPlainText(parts.join(QStringLiteral("\n\n") + separator() + QStringLiteral("\n\n")));
  // The next component starts at its top, not where the last one was scrolled to.
  _text->verticalScrollBar()->setValue(0);
  update();
}

QString QkLicensePage::shownText() const { return _text->toPlainText(); }

QRect QkLicensePage::listRect() const {
  return {12, _top + kHeader + 8, kListWidth - 12, height() - _top - kHeader - 16};
}

QRect QkLicensePage::packageRect(int index) const {
  const QRect l = listRect();
  // Without a stored end for this row, the answer falls back to rows of the minimum height.
  if (index + 1 >= _rowTops.size()) return {l.left(), l.top() + index * kRow, l.width(), kRow};
  return {l.left(), _rowTops[index], l.width(), _rowTops[index + 1] - _rowTops[index]};
}

// Places the children by hand, as there is no layout object. At 720 by 520 with _top 0 the text
// view gets x 240, y 68, width 460 and height 440.
void QkLicensePage::resizeEvent(QResizeEvent*) {
  const QSize s = _close->sizeHint();
  _close->setGeometry(width() - kPad - s.width() + 6, _top + (kHeader - s.height()) / 2, s.width(),
                      s.height());
  _text->setGeometry(kListWidth + kPad, _top + kHeader + 12, width() - kListWidth - 2 * kPad,
                     height() - _top - kHeader - 24);
  layoutRows();
}

void QkLicensePage::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_onClose) {
    p.fillRect(rect(), t.color(QkColorRole::bg));
  } else {
    // Half a pixel inwards, the one-pixel border falls on whole pixels and is not cut off at the
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.color(QkColorRole::divider), 1));
    p.setBrush(t.color(QkColorRole::overlay));
    p.drawRoundedRect(box, 14, 14);
  }
  kit::ui(17, 600)
      .drawIn(p, QRectF(kPad, _top, width() - 2 * kPad - 40, kHeader), _title,
              t.color(QkColorRole::textPrimary), Qt::AlignLeft);
  // Antialiasing is off for the dividers, to keep them sharp, and on again for the rounded rows.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRectF(0, _top + kHeader, width(), 1), t.color(QkColorRole::divider));
  p.fillRect(QRectF(kListWidth, _top + kHeader + 1, 1, height() - _top - kHeader - 1),
             t.color(QkColorRole::divider));
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < _packages.size(); ++i) {
    const QRectF r = QRectF(packageRect(i)).adjusted(0, 2, -8, -2);
    // Row tops only grow, so the first row past the bottom ends the loop.
    if (r.bottom() > height()) break;
    const bool chosen = i == _current;
    if (chosen || i == _hover) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(chosen ? t.selectedRowOverlay() : t.surfaceRaised));
      p.drawRoundedRect(r, 8, 8);
    }
    p.setFont(kit::ui(13, chosen ? 600 : 500).font);
    p.setPen(t.color(chosen ? QkColorRole::textPrimary : QkColorRole::textSecondary));
    p.drawText(r.adjusted(12, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _packages[i]);
  }
}

void QkLicensePage::mousePressEvent(QMouseEvent* e) {
  // Tests the full row, including the small gaps that paintEvent leaves around the highlight.
  for (int i = 0; i < _packages.size(); ++i)
    if (packageRect(i).contains(e->position().toPoint())) {
      choose(i);
      return;
    }
  QWidget::mousePressEvent(e);
}

// Moves arrive without a pressed button because the constructor turns on mouse tracking.
void QkLicensePage::mouseMoveEvent(QMouseEvent* e) {
  int hover = -1;
  for (int i = 0; i < _packages.size(); ++i)
    if (packageRect(i).contains(e->position().toPoint())) hover = i;
  setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Repaints only when the pointer enters another row, not on each move.
  if (hover != _hover) {
    _hover = hover;
    update();
  }
}

void QkLicensePage::leaveEvent(QEvent*) {
  // No move event follows once the pointer is outside, so the highlight is cleared here.
  _hover = -1;
  update();
}

void QkLicensePage::keyPressEvent(QKeyEvent* e) {
  // At either end of the list the key goes on to QWidget instead of wrapping round.
  if (e->key() == Qt::Key_Down && _current + 1 < _packages.size()) return choose(_current + 1);
  if (e->key() == Qt::Key_Up && _current > 0) return choose(_current - 1);
  QWidget::keyPressEvent(e);
}

QkRoute* showQkLicenses(QWidget* context, const QString& title, const QString& closeLabel) {
  // The strings are captured by value, so the factory does not depend on the caller's references.
  return showQkDialog(context, [title, closeLabel](QWidget* parent) {
    return new QkLicensePage(title, closeLabel, parent);
  });
}

}  // namespace qk
