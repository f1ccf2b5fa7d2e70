/*
 * Supplies the frame and parts that the gate screens are assembled from. The first show, or an
 * earlier ensureBuilt(), installs a theme if none is found, creates the scrolling column and then
 * hands it to the subclass's build(). Parts that paint themselves look their colours up at paint
 * time, while the selectable label copies its colour into a palette and has to refresh it. The
 * status line keeps its spinner and icon permanently and switches their visibility.
 */
#include "core/connection/screens/gate_parts.h"

#include <QAccessible>
#include <cmath>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "brand/brand_pack.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

QkTextStyle uiStyle(double size, int weight) { return kit::ui(size, weight, 1.35); }

class _Glyph : public QWidget {
 public:
  explicit _Glyph(QWidget* parent) : QWidget(parent) {}
  // `lineHeight`: the height of the text line the glyph stands beside.
  void set(char32_t glyph, QkColorRole role, double size, double lineHeight = 0) {
    _glyph = glyph;
    _role = role;
    _size = size;
    // The width follows the icon and the height is at least one text line. Size 14 with a line
    // height of 17.55 gives 16 by 18; without a line height it gives 16 by 16.
    setFixedSize(int(size + 2), int(std::ceil(std::max(size + 2, lineHeight))));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qkDrawIcon(p, QRectF(rect()), _glyph, _size, QkStyleContext::qk(this).color(_role));
  }

 private:
  char32_t _glyph = gate_glyph::alert;
  QkColorRole _role = QkColorRole::textSecondary;
  double _size = 14;
};

}  // namespace


// Values are trimmed first, so one made of spaces counts as not set. When both are set the e-mail
// comes first.
std::optional<QString> gateSupportContact(const BrandPack* brand, const AppLocalizations& l10n) {
  if (!brand) return std::nullopt;
  const QString email = brand->supportEmail.trimmed();
  const QString phone = brand->supportPhone.trimmed();
  if (!email.isEmpty() && !phone.isEmpty()) return email + l10n.gateContactOr() + phone;
  if (!email.isEmpty()) return email;
  if (!phone.isEmpty()) return phone;
  return std::nullopt;
}

GateScreen::GateScreen(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

// Only stores the values. ensureBuilt() reads them once, so a call after the content is built
// changes nothing.
void GateScreen::setColumn(int maxWidth, int margin) {
  _maxWidth = maxWidth;
  _margin = margin;
}

// Kept out of the constructor because build() is virtual: a call from the base constructor would
// not reach the subclass, and the parent chain may not be complete yet.
void GateScreen::ensureBuilt() {
  if (_built) return;
  // Set before any work, so a nested call made while building returns at once instead of creating
  // a second layout.
  _built = true;
  // Outside the terminal's theme the screen carries the neutral one.
  if (!QkThemeHost::on(this) && !QkStyleContext::hasTheme(parentWidget())) {
    // The neutral theme follows the default theme's brightness. It is installed before build(), so
    // parts that read their colours on creation already find it.
    const bool dark = QkStyleContext::defaultTheme().brightness() == QkBrightness::dark;
    QkThemeHost::install(this, dark ? AppTheme::dark(AppTheme::kNeutralAccent)
                                    : AppTheme::light(AppTheme::kNeutralAccent));
  }
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("gate-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the page grow to the viewport, which gives the stretches below spare room for centring;
  // content taller than the viewport scrolls instead.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  outer->addWidget(scroll);

  auto* page = new QWidget(scroll);
  page->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(page);
  rows->setContentsMargins(_margin, _margin, _margin, _margin);
  rows->addStretch(1);
  auto* centre = new QHBoxLayout();
  centre->addStretch(1);
  auto* content = new QWidget(page);
  content->setObjectName(QStringLiteral("gate-column"));
  content->setMaximumWidth(_maxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The factor of 100 against 1 on each side gives the column nearly all the width until it
  // reaches its maximum. With 952 px available and a maximum of 360, the remaining 592 px split
  // into 296 on each side.
  centre->addWidget(content, 100);
  centre->addStretch(1);
  rows->addLayout(centre);
  rows->addStretch(1);
  scroll->setWidget(page);
  // Runs last, when the column already belongs to a widget. Parts created with the screen as
  // parent are moved under that widget as they are added to the layout.
  build(column);
}

void GateScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::qk(this).color(QkColorRole::bg));
}

// Builds before the base handler, so the content exists by the time the first show is processed.
void GateScreen::showEvent(QShowEvent* e) {
  ensureBuilt();
  QWidget::showEvent(e);
}

GateBrandHeader::GateBrandHeader(const BrandPack& brand, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("gate-brand-header"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  if (!brand.logo.isEmpty()) {
    // The logo is tried as a path as it stands, then as a bundled resource under the brand's id.
    // If neither loads, the header holds the name alone.
    QPixmap logo(brand.logo);
    if (logo.isNull()) logo = QPixmap(QStringLiteral(":/assets/brand/%1/%2").arg(brand.id, brand.logo));
    if (!logo.isNull()) {
      auto* image = new QLabel(this);
      image->setObjectName(QStringLiteral("gate-brand-logo"));
      // The width scales with the height: a 200 by 80 logo becomes 100 by 40.
      image->setPixmap(logo.scaledToHeight(40, Qt::SmoothTransformation));
      image->setAlignment(Qt::AlignHCenter);
      l->addWidget(image);
    }
  }
  auto* name = gateText(brand.displayName, 15, 600, QkColorRole::textPrimary, Qt::AlignHCenter, this);
  name->setObjectName(QStringLiteral("gate-brand-name"));
  l->addWidget(name);
}

GateMark::GateMark(char32_t glyph, QkColorRole iconRole, double diameter, double iconSize, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _role(iconRole), _diameter(diameter), _iconSize(iconSize) {
  setObjectName(QStringLiteral("gate-mark"));
  setFixedHeight(int(diameter));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GateMark::sizeHint() const { return {int(std::ceil(_diameter)), int(_diameter)}; }

void GateMark::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1 px outline inside the widget. At width 360 and diameter 64
  // the circle starts at 148.5 and is 63 wide, so its edge covers 148 to 212.
  const QRectF circle((width() - _diameter) / 2 + 0.5, 0.5, _diameter - 1, _diameter - 1);
  p.setPen(QPen(t.color(QkColorRole::divider), 1));
  p.setBrush(t.color(QkColorRole::surfaceRaised));
  p.drawEllipse(circle);
  qkDrawIcon(p, circle, _glyph, _iconSize, t.color(_role));
}

GateStatusLine::GateStatusLine(double textSize, QWidget* parent) : QWidget(parent) {
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  l->addStretch(1);
  _spinner = new QkSpinner(14, this);
  _spinner->setColorRole(QkColorRole::textSecondary);
  _spinner->hide();
  auto* glyph = new _Glyph(this);
  glyph->set(gate_glyph::alert, QkColorRole::textSecondary, 14);
  glyph->hide();
  // Held as a plain QWidget because _Glyph is local to this source file. The cast in set() relies
  // on this pointer always being a _Glyph.
  _icon = glyph;
  _text = new QkTextView(QString(), uiStyle(textSize, 400), QkColorRole::textSecondary, this);
  _text->setObjectName(QStringLiteral("gate-status-text"));
  _text->setAlignment(Qt::AlignHCenter);
  _text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Beside the first line when the text wraps.
  l->addWidget(_spinner, 0, Qt::AlignTop);
  l->addWidget(_icon, 0, Qt::AlignTop);
  l->addWidget(_text, 0, Qt::AlignTop);
  l->addStretch(1);
}

void GateStatusLine::set(const QString& text, Leading leading, char32_t glyph, QkColorRole iconRole,
                         QkColorRole textRole) {
  _leading = leading;
  _glyph = glyph;
  _textRole = textRole;
  _iconRole = iconRole;
  _text->setText(text);
  _text->setColorRole(textRole);
  _spinner->setVisible(leading == Leading::spinner);
  _spinner->setColorRole(iconRole);
  // Updated even while hidden. The icon is one unit larger than the text, so text of size 13 gets
  // an icon of size 14 in a box at least one line high.
  static_cast<_Glyph*>(_icon)->set(glyph, iconRole, _text->baseStyle().size + 1, _text->lineHeight());
  _icon->setVisible(leading == Leading::icon);
  gateAnnounce(this, text);
}

QString GateStatusLine::text() const { return _text->plainText(); }

QkTextView* gateText(const QString& text, double size, int weight, QkColorRole role, Qt::Alignment align,
                     QWidget* parent) {
  auto* v = new QkTextView(text, uiStyle(size, weight), role, parent);
  v->setAlignment(align);
  return v;
}

GateSelectableText::GateSelectableText(const QString& text, double size, QkColorRole role, QWidget* parent)
    : QLabel(text, parent), _role(role) {
  // Without this QLabel would guess the format, and text that looks like markup would be rendered
  // instead of shown as written.
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignHCenter);
  setFont(uiStyle(size, 400).font);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  syncColor();
  // The palette holds a fixed colour, so a theme change does not reach this label through a
  // repaint alone.
  qkOnThemeChange(this, [this] { syncColor(); });
}

void GateSelectableText::changeEvent(QEvent* e) {
  // A new parent can bring a different theme, and adding the label to a layout can reparent it.
  // Only this event is handled, because syncColor() sets the palette and so causes change events
  // of its own.
  if (e->type() == QEvent::ParentChange) syncColor();
  QLabel::changeEvent(e);
}

void GateSelectableText::syncColor() {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QkStyleContext::qk(this).color(_role));
  setPalette(pal);
}

// The name is stored even with no assistive technology running, so one started later can still
// read it; the change event is sent only while one is active.
void gateAnnounce(QWidget* widget, const QString& text) {
  widget->setAccessibleName(text);
  if (QAccessible::isActive()) {
    QAccessibleEvent ev(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
  }
}

}  // namespace qk
