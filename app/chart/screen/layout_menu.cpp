/*
 * Shows the toolbar's layout menu as a bare, see-through QMenu around one custom-painted body
 * widget. The rows are copied from the caller's list into widgets stacked in a column, so the list
 * may go once the call returns. A click travels from the row widget to a close callback that
 * reaches back to the QMenu, and only then to the row's own callback.
 */
#include "chart/screen/layout_menu.h"

#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace qk {

namespace {

constexpr int kWidth = 244;
constexpr int kInset = 6;
constexpr int kRow = 34;
constexpr int kSeparator = 13;
constexpr char32_t kCheck = 0xF1EE;

// Paints the icon or check mark and the text itself; only the key cap is a child widget, pushed to
// the right by a stretch. Inside the body a row is 244 - 2 * 6 = 232 px wide.
class LayoutRow : public QWidget {
 public:
  LayoutRow(const LayoutMenuRow& row, std::function<void()> close, QWidget* parent)
      : QWidget(parent), _row(row), _close(std::move(close)) {
    setObjectName(row.key);
    setAccessibleName(row.text);
    setFixedHeight(kRow);
    // No callback means disabled, which also turns off the hover fill and dims the text in
    // paintEvent.
    setEnabled(bool(row.onSelected));
    // Makes Qt repaint on enter and leave; without it the underMouse() fill in paintEvent could go
    // stale.
    setAttribute(Qt::WA_Hover);
    setCursor(row.onSelected ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (row.kind == LayoutMenuRow::Kind::action && !row.keyCap.isEmpty()) {
      auto* line = new QHBoxLayout(this);
      line->setContentsMargins(10, 0, 10, 0);
      line->addStretch(1);
      line->addWidget(new QkKeyCap(row.keyCap, false, this), 0, Qt::AlignVCenter);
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
    const bool choice = _row.kind == LayoutMenuRow::Kind::choice;
    // Texts start at 0 + 16 + 10 = 26 px in a choice and at 10 + 16 + 10 = 36 px in an action,
    // whether or not a mark or icon is drawn, so rows of one kind line up.
    const double left = choice ? 0 : 10;
    if (choice && _row.checked) qkDrawIcon(p, QRectF(left, iconTop, 16, 16), kCheck, 16, t.color(QkColorRole::textPrimary));
    if (!choice && _row.icon) qkDrawIcon(p, QRectF(left, iconTop, 16, 16), _row.icon, 16, t.color(QkColorRole::textSecondary));
    const QkTextStyle style = QkText::ui(13);
    p.setFont(style.font);
    p.setPen(t.color(isEnabled() ? QkColorRole::textPrimary : QkColorRole::textSecondary));
    const double textLeft = left + 16 + 10;
    p.drawText(QRectF(textLeft, 0, width() - textLeft - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, _row.text);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || !_row.onSelected) return;
    // The menu deletes itself once closed, and this row with it. The callback is therefore copied
    // to a local first, and no member is read after the close.
    const auto run = _row.onSelected;
    if (_close) _close();
    run();
  }

 private:
  LayoutMenuRow _row;
  std::function<void()> _close;
};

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

LayoutMenuBody::LayoutMenuBody(const QList<LayoutMenuRow>& rows, std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("toolbar-layout-menu-body"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(0);
  for (const LayoutMenuRow& row : rows) {
    switch (row.kind) {
      case LayoutMenuRow::Kind::separator:
        column->addWidget(new Separator(this));
        break;
      case LayoutMenuRow::Kind::note: {
        auto* note = new QLabel(row.text, this);
        note->setObjectName(row.key);
        note->setWordWrap(true);
        note->setFont(QkText::ui(12).font);
        note->setContentsMargins(10, 4, 10, 4);
        // A QLabel takes its text colour from the palette. It is read once here, while the painted
        // rows look theirs up at each paint.
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, QkStyleContext::color(this, QkColorRole::textSecondary));
        note->setPalette(palette);
        column->addWidget(note);
        break;
      }
      default:
        column->addWidget(new LayoutRow(row, close, this));
    }
  }
}

void LayoutMenuBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QkColorTokens& t = QkStyleContext::qk(this);
  p.setPen(QPen(t.color(QkColorRole::divider), 1));
  p.setBrush(t.color(QkColorRole::overlay));
  // The half-pixel inset centres the 1-px pen on the outermost pixels, so the outline is sharp and
  // not cut off at the widget's edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// Returns while the menu is still open. The pointer dies with the menu after it closes, so a
// caller that keeps it needs a QPointer.
QMenu* openLayoutMenu(QWidget* button, const QList<LayoutMenuRow>& rows) {
  auto* menu = new QMenu(button->window());
  menu->setObjectName(QStringLiteral("toolbar-layout-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The body draws its own rounded frame; the menu around it is bare.
  menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  // Lets the corners outside the body's 12-px rounding show what lies behind the menu.
  menu->setAttribute(Qt::WA_TranslucentBackground);
  menu->setStyleSheet(QStringLiteral("QMenu{background:transparent;border:none;margin:0;padding:0;}"));
  // The rows hold the close callback, so it watches the menu instead of trusting a raw pointer.
  QPointer<QMenu> guard(menu);
  auto* body = new LayoutMenuBody(rows, [guard] {
    if (guard) guard->close();
  }, menu);
  // The action takes ownership of the body, and the menu owns the action, so all of it goes when
  // the menu does.
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(body);
  menu->addAction(action);
  menu->popup(button->mapToGlobal(QPoint(0, button->height() + 6)));
  return menu;
}

}  // namespace qk
