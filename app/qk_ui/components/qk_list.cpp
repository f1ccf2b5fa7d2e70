/*
 * Builds the settings-style pieces of the UI: grouped rows, titles, cards, a scrolling sub-screen,
 * a logo header and a plain line. Constructors lay out the child widgets, and the paint events
 * then draw frames, fills and dividers underneath, so layout margins and spacing must leave
 * exactly the pixels the painting uses. Colours are looked up at paint time through QkStyleContext
 * and are not stored. The two list groups share the rounded frame and differ in where their rows
 * come from: a list fixed at construction, or a keyed column asked at each paint.
 */
#include "qk_ui/components/qk_list.h"

#include "qk_ui/components/qk_keyed_rows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

// Hidden on purpose (not merely not shown yet with its parent).
bool hiddenRow(const QWidget* w) { return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide); }

// The 1 wide pen is centred on its path, so the box is inset by 0.5 to keep the stroke on whole
// pixels inside the widget. The path radius shrinks by the same 0.5: for a radius of 14 the path
// uses 13.5 and the outer edge of the stroke comes out at 14. It opens its own painter, so call it
// from a paint event while no other painter is active on `w`.
void roundedBox(QWidget* w, double radius, QkColorRole fill) {
  const QkColorTokens& t = QkStyleContext::qk(w);
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.color(QkColorRole::divider), 1));
  p.setBrush(t.color(fill));
  p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

class BackButton : public QkPressable {
 public:
  BackButton(QWidget* parent, std::function<void()> onTap) : QkPressable(parent), _onTap(std::move(onTap)) {
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a mouse click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  // The callback is called unchecked, so it must not be empty.
  void onTap() override { _onTap(); }
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
      e->accept();
      // Auto-repeat events are accepted but do nothing, so holding the key down goes back one
      // screen and not several.
      if (!e->isAutoRepeat()) activate();
      return;
    }
    QkPressable::keyPressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qkDrawIcon(p, QRectF(rect()), QkGlyph::chevronLeft, 24,
               QkStyleContext::qk(this).color(QkColorRole::textPrimary));
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

// ---- list group ----------------------------------------------------------------

QkListGroup::QkListGroup(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent), _rows(rows) {
  setObjectName(QStringLiteral("qk-list-group"));
  setAttribute(Qt::WA_NoSystemBackground);
  auto* col = new QVBoxLayout(this);
  // The margin of 1 keeps the rows off the border line that the paint event draws.
  col->setContentsMargins(1, 1, 1, 1);
  col->setSpacing(1);  // the divider lines
  // The layout makes each row a child of the group, which then deletes it. `_rows` keeps plain
  // pointers to the same widgets, so a row must not be deleted while the group still paints or
  // counts.
  for (QWidget* r : rows) col->addWidget(r);
}

int QkListGroup::dividerCount() const {
  int shown = 0;
  for (QWidget* row : _rows) shown += hiddenRow(row) ? 0 : 1;
  // Three rows with one hidden give 2 - 1 = 1 divider; with no row shown, the -1 is raised to 0.
  return std::max(0, shown - 1);
}

void QkListGroup::paintEvent(QPaintEvent*) {
  // The frame goes first because its fill would cover the dividers. Its painter has ended by the
  // time the next one opens on this widget.
  roundedBox(this, 14, QkColorRole::surface);
  QPainter p(this);
  const QColor div = QkStyleContext::qk(this).color(QkColorRole::divider);
  // Hidden rows take no room and get no divider.
  bool first = true;
  for (QWidget* row : _rows) {
    if (hiddenRow(row)) continue;
    // Fills the one-pixel gap that the layout spacing leaves above the row, inset by 1 at both
    // sides so that it meets the border without crossing it. Changing the spacing means changing
    // this too.
    if (!first) p.fillRect(QRect(1, row->geometry().top() - 1, width() - 2, 1), div);
    first = false;
  }
}

QkKeyedListGroup::QkKeyedListGroup(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-list-group"));
  setAttribute(Qt::WA_NoSystemBackground);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(1, 1, 1, 1);
  _column = new QkKeyedColumn(this);
  _column->setSpacing(1);  // the divider lines
  col->addWidget(_column);
}

void QkKeyedListGroup::paintEvent(QPaintEvent*) {
  roundedBox(this, 14, QkColorRole::surface);
  QPainter p(this);
  const QColor div = QkStyleContext::qk(this).color(QkColorRole::divider);
  // Asked anew at each paint, so rows added, removed or moved in the column need no bookkeeping
  // here.
  const QList<QWidget*> rows = _column->arranged();
  // Row geometry is relative to the column, hence the added `_column->y()`. With the column at y 1
  // and a row at 49 inside it, the divider lands on 1 + 49 - 1 = 49 of the group. Starting at
  // index 1 leaves the first row without one.
  for (int i = 1; i < rows.size(); ++i)
    p.fillRect(QRect(1, _column->y() + rows[i]->geometry().top() - 1, width() - 2, 1), div);
}

// ---- row, title, card ------------------------------------------------------------

QkListRow::QkListRow(const QString& label, QWidget* trailing, double height, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("qk-list-row"));
  // Rounded up so that a fractional height is never undercut (47.2 gives 48). It is only a
  // minimum, so taller content can still grow the row.
  setMinimumHeight(int(std::ceil(height)));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  _label = new QkTextView(label, QkText::ui(15), QkColorRole::textPrimary, this);
  // The stretch of 1 gives the label all spare width, which pushes the trailing widget to the
  // right edge. A null trailing widget leaves the label alone in the row.
  row->addWidget(_label, 1, Qt::AlignVCenter);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void QkListRow::setLabel(const QString& label) { _label->setText(label); }

QkListTitle::QkListTitle(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-list-title"));
  qkMarkHeading(this);
  setAccessibleName(title);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 10);
  _title = new QkTextView(title, kit::ui(12, 600, std::nullopt, 0.03), QkColorRole::textSecondary, this);
  col->addWidget(_title);
}

void QkListTitle::setTitle(const QString& title) {
  // The accessible name is a separate copy of the text; without this line a screen reader would go
  // on reading the old title.
  setAccessibleName(title);
  _title->setText(title);
}

QkCard::QkCard(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-card"));
  setAttribute(Qt::WA_NoSystemBackground);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(16, 14, 16, 14);
  // No spacing between children: any gap has to come from the children or be added through
  // column().
  _column->setSpacing(0);
  for (QWidget* c : children) _column->addWidget(c);
}

void QkCard::paintEvent(QPaintEvent*) { roundedBox(this, 12, QkColorRole::surface); }

// ---- sub-screen ------------------------------------------------------------------

QkSubScreen::QkSubScreen(const QString& title, const QString& backLabel, const QString& backKey,
                         QWidget* body, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("qk-sub-screen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(4, 4, 16, 4);
  header->setSpacing(0);
  // Listeners of backRequested() run before the route is popped, so they still find the screen in
  // place.
  _back = new BackButton(this, [this] {
    emit backRequested();
    popOwnRoute(this);
  });
  if (!backKey.isEmpty()) _back->setObjectName(backKey);
  _back->setAccessibleName(backLabel);
  header->addWidget(_back);
  auto* heading = new QkTextView(title, kit::ui(20, 700), QkColorRole::textPrimary, this);
  qkMarkHeading(heading);
  heading->setMode(QkTextView::Mode::elide);
  header->addWidget(heading, 1);
  col->addLayout(header);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  // The pad follows the viewport's width, so the body is laid out to fit and no horizontal bar is
  // needed. When the body is shorter than the viewport, the stretch below it keeps it at the top.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* pad = new QWidget();
  pad->setAutoFillBackground(false);
  auto* padCol = new QVBoxLayout(pad);
  padCol->setContentsMargins(16, 8, 16, 24);
  if (body) padCol->addWidget(body);
  padCol->addStretch(1);
  // The scroll area takes ownership of the pad here, and the pad's layout has to exist already.
  // setWidget() also switches the pad's autoFillBackground on, which is why it is switched off
  // again afterwards.
  _scroll->setWidget(pad);
  // The screen paints the background; the scroll area and its body do not.
  pad->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  pad->setAttribute(Qt::WA_NoSystemBackground);
  col->addWidget(_scroll, 1);
}

void QkSubScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::qk(this).color(QkColorRole::bg));
}

// ---- brand header ------------------------------------------------------------------

QkBrandHeader::QkBrandHeader(const QString& name, const QString& logoPath, QWidget* parent)
    : QWidget(parent), _name(name) {
  // The fonts must be registered before sizeHint() measures the name, or the width would come from
  // a fallback font.
  QkFonts::ensureRegistered();
  setObjectName(QStringLiteral("qk-brand-header"));
  setAccessibleName(name);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A file that fails to load leaves the pixmap null, so hasLogo() is false and the header shows
  // the name alone.
  if (!logoPath.isEmpty()) _logo.load(logoPath);
}

QSize QkBrandHeader::sizeHint() const {
  const QkTextStyle s = kit::ui(20, 700);
  double w = s.width(_name);
  double h = s.lineHeight();
  if (hasLogo()) {
    // Scales the logo to a height of 32 and keeps its proportions: a 100 x 50 image becomes 64
    // wide, and with the gap of 10 the name starts at 74. paintEvent() repeats this sum, so the
    // two must change together or the name is cut off. The lower bound of 1 prevents a division by
    // zero.
    w += 32.0 * _logo.width() / std::max(1, _logo.height()) + 10;
    h = std::max(h, 32.0);
  }
  return {int(std::ceil(w)), int(std::ceil(h))};
}

void QkBrandHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  double x = 0;
  if (hasLogo()) {
    const double w = 32.0 * _logo.width() / std::max(1, _logo.height());
    p.drawPixmap(QRectF(0, (height() - 32) / 2.0, w, 32), _logo, QRectF(_logo.rect()));
    x = w + 10;
  }
  const QkTextStyle s = kit::ui(20, 700);
  s.draw(p, x, (height() - s.lineHeight()) / 2.0, _name,
         QkStyleContext::qk(this).color(QkColorRole::textPrimary));
}

// ---- plain line ---------------------------------------------------------------------

QkPlainLine::QkPlainLine(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-plain-line"));
  setFixedHeight(32);
  auto* row = new QHBoxLayout(this);
  // The top margin of 1 keeps the text clear of the divider painted on the first pixel row,
  // leaving 31 of the 32 for content.
  row->setContentsMargins(0, 1, 0, 0);
  row->setSpacing(8);
  auto* l = new QkTextView(label, QkText::ui(14), QkColorRole::textPrimary, this);
  l->setMode(QkTextView::Mode::elide);
  // The label has the stretch and elides, so it is the part that gives way to a long value.
  row->addWidget(l, 1);
  auto* v = new QkTextView(value, QkText::ui(14), QkColorRole::textSecondary, this);
  v->setMode(QkTextView::Mode::singleLine);
  row->addWidget(v);
}

void QkPlainLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 1), QkStyleContext::qk(this).color(QkColorRole::divider));
}

}  // namespace qk
