/*
 * Builds the card that reports an order's outcome, and turns sentences with placeholder characters
 * into spans with styled numbers. The constructor does all the layout: a mark or spinner beside
 * the title and optional body, then a row of equally treated buttons. Nothing is rebuilt later, so
 * another outcome needs another card. numberSpans() stands alone and makes rich text of the type
 * the card takes for its title and body.
 */
#include "qk_ui/components/result_card.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "qk_ui/components/primitives.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {
constexpr char32_t kAlert = 0xF10B;

QkTextStyle defaultNumberStyle() {
  // The spacing is written to both the style and its font so that the two agree, and the colour is
  // cleared so that the style does not impose one on the number.
  QkTextStyle s = kit::num(14, 600, QkText::numberHeight());
  s.letterSpacing = -0.14;
  s.font.setLetterSpacing(QFont::AbsoluteSpacing, -0.14);
  s.color.reset();
  return s;
}

class Mark : public QWidget {
 public:
  Mark(char32_t glyph, QWidget* parent) : QWidget(parent), _glyph(glyph) {
    setFixedSize(20, 21);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn 1 px down in a box 21 px high, matching the 1 px top margin the spinner gets, so both
    // kinds of mark sit level with the title.
    qkDrawIcon(p, QRectF(0, 1, 20, 20), _glyph, 20,
               QkStyleContext::qk(this).color(QkColorRole::textPrimary));
  }

 private:
  char32_t _glyph;
};
}  // namespace

QkRichText numberSpans(const QString& text, const QStringList& values,
                       const std::optional<QkTextStyle>& numberStyle) {
  const QkTextStyle num = numberStyle.value_or(defaultNumberStyle());
  // Only four placeholder characters exist, so values after the fourth are ignored.
  const int n = std::min<int>(int(values.size()), 4);
  QkRichText out;
  QString rest = text;
  while (!rest.isEmpty()) {
    // Each pass takes the placeholder that comes first in the text, whatever its number. For "Buy
    // U+E001 at U+E000" with values 10 and 3, U+E001 at index 4 beats U+E000 at index 9. The
    // output is "Buy ", "3", " at ", "10".
    int best = -1, at = -1;
    for (int i = 0; i < n; ++i) {
      const int p = int(rest.indexOf(QChar(char16_t(0xE000 + i))));
      if (p >= 0 && (at < 0 || p < at)) {
        at = p;
        best = i;
      }
    }
    if (best < 0) break;
    // Skipped when a placeholder opens the rest, so neighbouring placeholders leave no empty span
    // between them.
    if (at > 0) out << QkSpan{rest.left(at), {}, {}, {}};
    out << QkSpan{values[best], num, {}, {}};
    // Only the remaining source text is searched, so a placeholder character inside an inserted
    // value is not expanded.
    rest = rest.mid(at + 1);
  }
  if (!rest.isEmpty()) out << QkSpan{rest, {}, {}, {}};
  return out;
}

QkResultCard::QkResultCard(QkResultKind kind, const QkRichText& title, const QkRichText& body,
                           const QList<QkResultAction>& actions, QWidget* parent)
    : QWidget(parent), _kind(kind) {
  setObjectName(QStringLiteral("qk-result-card"));
  setAttribute(Qt::WA_NoSystemBackground);
  // Title and body form one name, which the Show event announces as a whole.
  setAccessibleName(qkPlainText(title) + (body.isEmpty() ? QString() : QStringLiteral(" ") + qkPlainText(body)));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 12, 12, 12);
  col->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  // Only this kind has a spinner; for the others spinner() returns null.
  if (kind == QkResultKind::checking) {
    auto* box = new QVBoxLayout();
    box->setContentsMargins(0, 1, 0, 0);
    _spinner = new QkSpinner(20, this);
    _spinner->setColorRole(QkColorRole::textPrimary);
    box->addWidget(_spinner);
    row->addLayout(box);
    row->setAlignment(box, Qt::AlignTop);
  } else {
    // Rejected and unknown share the alert mark, so the title has to tell them apart.
    row->addWidget(new Mark(kind == QkResultKind::filled ? QkGlyph::checkCircle2 : kAlert, this), 0,
                   Qt::AlignTop);
  }
  auto* text = new QVBoxLayout();
  text->setSpacing(0);
  auto* titleView = new QkTextView(this);
  titleView->setObjectName(QStringLiteral("qk-result-title"));
  titleView->setBaseStyle(kit::ui(14.5, 600));
  titleView->setSpans(title);
  text->addWidget(titleView);
  // With an empty body neither the view nor its 2 px gap is created, and bodyView() returns null.
  if (!body.isEmpty()) {
    text->addSpacing(2);
    _body = new QkTextView(this);
    _body->setObjectName(QStringLiteral("qk-result-body"));
    _body->setBaseStyle(QkText::ui(12));
    _body->setColorRole(QkColorRole::textSecondary);
    _body->setSpans(body);
    text->addWidget(_body);
  }
  row->addLayout(text, 1);
  col->addLayout(row);
  if (!actions.isEmpty()) {
    col->addSpacing(12);
    _row = new QkShareRow(8, this);
    for (const auto& a : actions) {
      auto* b = new QkButton(a.label, a.primary ? QkButtonVariant::primary : QkButtonVariant::secondary);
      if (!a.key.isEmpty()) b->setObjectName(a.key);
      b->setSizes(40, 13, 8);
      // Expanding lets the buttons share the width of the row.
      b->setExpand(true);
      b->setOnPressed(a.onPressed);
      _row->addChild(b);
      // Kept in the order of the actions, so buttons()[i] belongs to actions[i].
      _buttons << b;
    }
    col->addWidget(_row);
  }
}

bool QkResultCard::event(QEvent* e) {
  // The name was set in the constructor, so each showing announces the finished text.
  if (e->type() == QEvent::Show) {
    QAccessibleEvent ev(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
  }
  return QWidget::event(e);
}

void QkResultCard::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.color(QkColorRole::divider), 1));
  p.setBrush(t.color(QkColorRole::surface));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

}  // namespace qk
