/*
 * Builds a pop-up menu from a list of row descriptions and hands it to openQkPopup, which receives
 * a builder for the body and a function for the position. The body stacks one widget per row; a
 * row can run its own callback or, through a cross at its end, a separate delete callback. Both
 * paths first copy the callback, then close the pop-up, then run the copy. Rows keep their own
 * copies of the descriptions, so nothing refers back to the caller's list.
 */
#include "chart/screen/overlay_menu.h"

#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/components/qk_popup.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qk {

namespace {

constexpr int kWidth = 244;
constexpr int kInset = 6;
constexpr int kRow = 34;
constexpr int kSeparator = 13;
constexpr char32_t kCheck = 0xF1EE;
constexpr char32_t kCross = 0xF59E;

// The row's delete cross: 16 px, secondary text colour.
class Cross : public QWidget {
 public:
  // Keeps only the delete callback and the close callback. The 16-px icon sits in a 24-px square
  // (4 + 16 + 4), which gives a larger target to hit.
  Cross(const OverlayMenuRow& row, std::function<void()> close, QWidget* parent)
      : QWidget(parent), _run(row.onDelete), _close(std::move(close)) {
    setObjectName(row.key + QStringLiteral("-delete"));
    setAccessibleName(row.deleteLabel);
    setToolTip(row.deleteLabel);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, QRectF(4, 4, 16, 16), kCross, 16, QkStyleContext::color(this, QkColorRole::textSecondary));
  }
  // The release is accepted here and does not travel on to the row, so pressing the cross deletes
  // without also selecting.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    // Copied because closing may take this widget down before the callback runs.
    const auto run = _run;
    if (_close) _close();
    if (run) run();
  }

 private:
  std::function<void()> _run;
  std::function<void()> _close;
};

// A choice or action row. Text and icon are painted, while the key cap and the cross are child
// widgets in a layout that is made only when one of them is needed.
class OverlayRow : public QWidget {
 public:
  OverlayRow(const OverlayMenuRow& row, std::function<void()> close, QWidget* parent)
      : QWidget(parent), _row(row), _close(std::move(close)) {
    setObjectName(row.key);
    setAccessibleName(row.text);
    setFixedHeight(row.height);
    setEnabled(bool(row.onSelected));
    setAttribute(Qt::WA_Hover);
    setCursor(row.onSelected ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!row.keyCap.isEmpty() || row.onDelete) {
      auto* line = new QHBoxLayout(this);
      line->setContentsMargins(10, 0, 10, 0);
      line->addStretch(1);
      // Added before the cross, so the cross stays outermost when a row has both.
      if (!row.keyCap.isEmpty()) line->addWidget(new QkKeyCap(row.keyCap, false, this), 0, Qt::AlignVCenter);
      if (row.onDelete) line->addWidget(new Cross(row, close, this), 0, Qt::AlignVCenter);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    if (isEnabled() && underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(QkColorRole::surfaceRaised));
      p.drawRoundedRect(rect(), 7, 7);
    }
    const double iconTop = (height() - 16) / 2.0;
    const bool choice = _row.kind == OverlayMenuRow::Kind::choice;
    const double left = choice ? 0 : 10;
    if (choice && _row.checked) qkDrawIcon(p, QRectF(left, iconTop, 16, 16), kCheck, 16, t.color(QkColorRole::textPrimary));
    if (!choice && _row.icon) qkDrawIcon(p, QRectF(left, iconTop, 16, 16), _row.icon, 16, t.color(QkColorRole::textSecondary));
    const QkTextStyle style = QkText::ui(13);
    p.setFont(style.font);
    // A role given by the row wins even when the row is disabled; the usual dimming applies only
    // without one.
    p.setPen(t.color(_row.textRole.value_or(isEnabled() ? QkColorRole::textPrimary : QkColorRole::textSecondary)));
    // A choice keeps the mark's space even when unchecked, so its text does not shift. Text starts
    // at 26 px in a choice, at 36 px in an action with an icon and at 10 px in an action without
    // one.
    const bool slot = choice || _row.icon;
    const double textLeft = slot ? left + 16 + 10 : 10;
    p.drawText(QRectF(textLeft, 0, width() - textLeft - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, _row.text);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || !_row.onSelected) return;
    // Same order as in the cross: copy, close, run. The copy outlives the row if closing destroys
    // it.
    const auto run = _row.onSelected;
    if (_close) _close();
    run();
  }

 private:
  OverlayMenuRow _row;
  std::function<void()> _close;
};

// The line is 1 px high at y = 13 / 2 = 6, which leaves 6 px free above and below it.
class Separator : public QWidget {
 public:
  explicit Separator(QWidget* parent) : QWidget(parent) { setFixedHeight(kSeparator); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() / 2, width(), 1), QkStyleContext::color(this, QkColorRole::divider));
  }
};

}  // namespace

// Rows appear in list order, and each clickable row gets its own copy of the close callback. The
// width is fixed and the height is the sum of the rows plus the insets.
OverlayMenuBody::OverlayMenuBody(const QList<OverlayMenuRow>& rows, std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("overlay-menu-body"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(0);
  for (const OverlayMenuRow& row : rows) {
    switch (row.kind) {
      case OverlayMenuRow::Kind::separator:
        column->addWidget(new Separator(this));
        break;
      case OverlayMenuRow::Kind::note: {
        auto* note = new QLabel(row.text, this);
        note->setObjectName(row.key);
        note->setWordWrap(true);
        // Font and margins have to be set before the height is measured below, since both count
        // towards it. The width measured for is 244 - 2 * 6 = 232 px.
        note->setFont(QkText::ui(12).font);
        note->setContentsMargins(10, 4, 10, 4);
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, QkStyleContext::color(this, QkColorRole::textSecondary));
        note->setPalette(palette);
        // The pop-up takes its size once: the wrapped text's height is fixed here.
        note->setFixedHeight(note->heightForWidth(kWidth - 2 * kInset));
        column->addWidget(note);
        break;
      }
      default:
        column->addWidget(new OverlayRow(row, close, this));
    }
  }
}

void OverlayMenuBody::paintEvent(QPaintEvent*) { qkPaintPanel(this, rect()); }

// The rows are captured by value, but the button by pointer, so it must still exist when the
// position is asked for. The body's size is ignored: the pop-up's left edge lines up with the
// button's, whatever its height.
QMenu* openOverlayMenu(QWidget* button, const QList<OverlayMenuRow>& rows, const QString& key) {
  return openQkPopup(
      button, [rows](std::function<void()> close, QWidget* parent) { return new OverlayMenuBody(rows, close, parent); },
      [button](QSize) { return button->mapToGlobal(QPoint(0, button->height() + 6)); }, key);
}

}  // namespace qk
