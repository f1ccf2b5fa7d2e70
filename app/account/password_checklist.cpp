/*
 * Shows the password rules as rows with a mark and a text, and lays these rows out without a Qt
 * layout. The checklist makes one child row for each rule and holds the current rule result;
 * refresh() hands every row its text, mark and accessible name. place() is the one layout routine:
 * with apply false it only measures, with apply true it also moves the rows, so the reported
 * height and the real positions agree. A new rule, column count, language or width therefore ends
 * in place(width(), true).
 */
#include "account/password_checklist.h"
#include "l10n/texts_at.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr int kTopGap = 8;
constexpr int kMarkBox = 16;
constexpr int kMarkGap = 6;
constexpr int kFlowGapX = 14;
constexpr int kRowGapY = 3;

// Measuring in sizeHint() and drawing in paintEvent() both take their style here; if they
// differed, the text could be cut off.
QkTextStyle rowStyle(double size) {
  QkUiOptions options;
  options.height = 1.3;
  return QkText::ui(size, options);
}

QString ruleText(const AppLocalizations& l, PasswordLine line) {
  switch (line) {
    case PasswordLine::length: return l.passwordRuleLength();
    case PasswordLine::capital: return l.passwordRuleCapital();
    case PasswordLine::small: return l.passwordRuleSmall();
    case PasswordLine::number: return l.passwordRuleNumber();
    case PasswordLine::symbol: return l.passwordRuleSymbol();
  }
  return {};
}


}  // namespace

PasswordChecklistRow::PasswordChecklistRow(PasswordLine line, double textSize, QWidget* parent)
    : QWidget(parent), _line(line), _textSize(textSize) {
  setObjectName(QStringLiteral("password-rule-") + passwordLineName(line));
}

void PasswordChecklistRow::setState(const QString& text, bool met, const QString& accessibleLabel) {
  _text = text;
  _met = met;
  setAccessibleName(accessibleLabel);
  updateGeometry();
  update();
}

void PasswordChecklistRow::setTextSize(double size) {
  if (size == _textSize) return;
  _textSize = size;
  updateGeometry();
  update();
}

QSize PasswordChecklistRow::sizeHint() const {
  const QkTextStyle style = rowStyle(_textSize);
  // The text can be lower than the mark box, so the larger height wins.
  const int h = std::max(kMarkBox, int(std::ceil(style.lineHeight())));
  return {kMarkBox + kMarkGap + int(std::ceil(style.width(_text))), h};
}

void PasswordChecklistRow::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  // fromRgba keeps the token's alpha, which QColor's plain QRgb constructor would drop.
  const QColor color = QColor::fromRgba(_met ? t.buy : t.textSecondary);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Centres the mark in the row: a row 20 high puts the box at y = 2.
  const QRectF box(0, (height() - kMarkBox) / 2.0, kMarkBox, kMarkBox);
  if (_met) {
    p.setFont(QkFonts::iconFont(14));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&QkGlyph::check, 1));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(box.center(), 2.5, 2.5);
  }
  const QkTextStyle style = rowStyle(_textSize);
  style.drawIn(p, QRectF(kMarkBox + kMarkGap, 0, width() - kMarkBox - kMarkGap, height()), _text, color,
               Qt::AlignLeft);
}

PasswordChecklist::PasswordChecklist(PasswordRule rule, int columns, QWidget* parent)
    : QWidget(parent), _rule(rule), _columns(columns) {
  setObjectName(QStringLiteral("password-checklist"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const double textSize = columns > 1 ? 12 : 12.5;
  // Rows are pushed in kPasswordLines order, which matches the enum values; row() relies on this
  // to use a line as an index.
  for (PasswordLine line : kPasswordLines) _rows.push_back(new PasswordChecklistRow(line, textSize, this));
  refresh();
}

void PasswordChecklist::setColumns(int columns) {
  if (columns == _columns) return;
  _columns = columns;
  for (PasswordChecklistRow* r : _rows) r->setTextSize(columns > 1 ? 12 : 12.5);
  updateGeometry();
  // The width may stay the same, and then no resize event would move the rows.
  place(width(), true);
}

void PasswordChecklist::setRule(const PasswordRule& rule) {
  _rule = rule;
  refresh();
}

PasswordChecklistRow* PasswordChecklist::row(PasswordLine line) const { return _rows.at(size_t(line)); }

void PasswordChecklist::refresh() {
  const AppLocalizations& l = textsAt(this);
  for (auto* row : _rows) {
    const QString text = ruleText(l, row->line());
    const bool met = _rule.has(row->line());
    row->setState(text, met, met ? l.passwordRuleMet(text) : l.passwordRuleNotMet(text));
  }
  updateGeometry();
  // New texts can change the row widths while the checklist keeps its own, so the rows are placed
  // again here.
  place(width(), true);
}

int PasswordChecklist::place(int width, bool apply) const {
  int x = 0, y = kTopGap, lineHeight = 0;
  bool first = true;
  for (auto* row : _rows) {
    const QSize hint = row->sizeHint();
    if (_columns > 1) {
      // With width 200 and rows 90 wide and 20 high, the first two start at 0 and 104 (90 + 14)
      // and end at 194. The third would end at 298, so it wraps to x = 0, y = 8 + 20 + 3 = 31. A
      // row wider than the whole width stays at x = 0.
      if (!first && x + hint.width() > width && x > 0) {
        x = 0;
        y += lineHeight + kRowGapY;
        lineHeight = 0;
      }
      if (apply) row->setGeometry(x, y, hint.width(), hint.height());
      x += hint.width() + kFlowGapX;
      lineHeight = std::max(lineHeight, hint.height());
    } else {
      if (!first) y += kRowGapY;
      if (apply) row->setGeometry(0, y, width, hint.height());
      y += hint.height();
    }
    first = false;
  }
  // When flowing, y is still the top of the last line; in one column it is already below the last
  // row.
  return _columns > 1 ? y + lineHeight : y;
}

int PasswordChecklist::heightForWidth(int width) const { return place(width, false); }

QSize PasswordChecklist::sizeHint() const {
  int w = 0;
  for (auto* row : _rows) {
    w = _columns > 1 ? w + row->sizeHint().width() + kFlowGapX : std::max(w, row->sizeHint().width());
  }
  // The loop adds a gap after each row, the last one too. Without it, w is just wide enough for
  // place() to keep all rows on one line.
  if (_columns > 1) w -= kFlowGapX;
  return {w, place(w, false)};
}

QSize PasswordChecklist::minimumSizeHint() const {
  int w = 0;
  // The widest row sets the limit in both modes, since flowing rows can wrap but not shrink.
  for (auto* row : _rows) w = std::max(w, row->sizeHint().width());
  return {w, place(w, false)};
}

void PasswordChecklist::resizeEvent(QResizeEvent*) { place(width(), true); }

void PasswordChecklist::changeEvent(QEvent* e) {
  // A new language below a localization scope arrives as a parent change.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

}  // namespace qk
