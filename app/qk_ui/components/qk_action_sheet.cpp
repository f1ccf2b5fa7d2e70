/*
 * Builds a bottom sheet of choices and reports the one picked. showActionSheet hands showQkSheet a
 * factory for ActionSheet, which stacks the title, one row per item and a cancel row in a scrolled
 * column inside a rounded panel. A row closes the route it sits in through popOwnRoute, so the
 * answer travels as the route's result and no callback is kept here. Each row measures itself in
 * sizeHint and lays out by hand in paintEvent; the paddings and gaps in the two must be changed
 * together.
 */
#include "qk_ui/components/qk_action_sheet.h"

#include "l10n/texts_at.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr double kRowMinHeight = 56;
constexpr double kRowPadH = 16, kRowPadV = 8;
constexpr double kOuter = 8;
constexpr double kPanelRadius = 16;

// Measuring and painting both take the style from here, so an item with its own font family is
// sized and elided with the font it is drawn in.
QkTextStyle labelStyle(const ActionSheetItem& item) {
  QkTextStyle s = kit::ui(16, 400, 1.21);
  return item.fontFamily.isEmpty() ? s : QkText::withFamily(s, item.fontFamily);
}
QkTextStyle subtitleStyle() { return kit::ui(13, 400, 1.35); }
QkTextStyle titleStyle() { return kit::ui(13, 600); }
QkTextStyle cancelStyle() { return kit::ui(16, 600); }

// Fills the top pixel line of a row with the divider colour. Rows keep that line free: ItemRow
// adds 1 to its height, and CancelRow starts its text box at y = 1.
void paintTopBorder(QPainter& p, const QWidget* w) {
  p.fillRect(QRectF(0, 0, w->width(), 1), QkStyleContext::qk(w).color(QkColorRole::divider));
}

class TitleView : public QWidget {
 public:
  TitleView(const QString& title, QWidget* parent) : QWidget(parent), _title(title) {
    setObjectName(QStringLiteral("action-sheet-title"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
  }
  QSize sizeHint() const override {
    const QkTextStyle s = titleStyle();
    // 32 is 16 of padding on either side; 14 above and 8 below the line match the y = 14 used in
    // paintEvent.
    return {int(std::ceil(s.width(_title) + 32)), int(std::ceil(s.lineHeight() + 14 + 8))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QkTextStyle s = titleStyle();
    // The lower bound keeps the elide width from going negative when the view is narrower than its
    // 32 of padding.
    const QString shown =
        QFontMetricsF(s.font).elidedText(_title, Qt::ElideRight, std::max(0, width() - 32));
    s.draw(p, 16, 14, shown, QkStyleContext::qk(this).color(QkColorRole::textSecondary));
  }

 private:
  QString _title;
};

class ItemRow : public QkPressable {
 public:
  // The accessible name is composed once, here, with the parent deciding the language; the row
  // does not refresh it later.
  ItemRow(const ActionSheetItem& item, QWidget* parent) : QkPressable(parent), _item(item) {
    setObjectName(item.key.isEmpty() ? QStringLiteral("action-sheet-item") : item.key);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(actionSheetSemanticLabel(parent, item));
  }
  QSize sizeHint() const override {
    double column = labelStyle(_item).lineHeight();
    if (!_item.subtitle.isEmpty()) column += 2 + subtitleStyle().lineHeight();
    // The final 1 is the divider line. With a label line of 19 and a subtitle line of 17 the
    // column is 38, and 38 + 16 + 1 = 55 stays under the minimum, so the row is 56 high; taller
    // fonts make it grow.
    const double h = std::max(kRowMinHeight, column + 2 * kRowPadV + 1);
    double w = 2 * kRowPadH + labelStyle(_item).width(_item.label);
    // 32 is the 20 px icon plus its gap of 12, and 30 is the 18 px tick plus 12, the same amounts
    // paintEvent takes off.
    if (_item.icon) w += 32;
    if (_item.selected) w += 30;
    return {int(std::ceil(w)), int(std::ceil(h))};
  }
  const ActionSheetItem& item() const { return _item; }

 protected:
  // The value goes out as the route's result, which is how the opener learns the choice.
  void onTap() override { popOwnRoute(this, _item.value); }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
      activate();
      return;
    }
    QkPressable::keyPressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTopBorder(p, this);
    double x = kRowPadH;
    double right = width() - kRowPadH;
    if (_item.icon) {
      qkDrawIcon(p, QRectF(x, (height() - 20) / 2.0, 20, 20), *_item.icon, 20,
                 t.color(QkColorRole::textSecondary));
      x += 20 + 12;
    }
    if (_item.selected) {
      qkDrawIcon(p, QRectF(right - 18, (height() - 18) / 2.0, 18, 18), QkGlyph::check, 18,
                 t.color(QkColorRole::accentText));
      // The tick takes its room from the right, so a long label is elided before it. In a 300 wide
      // row with icon and tick, x is 48 and right is 254, which leaves 206 for the text.
      right -= 18 + 12;
    }
    const QkTextStyle ls = labelStyle(_item);
    double column = ls.lineHeight();
    if (!_item.subtitle.isEmpty()) column += 2 + subtitleStyle().lineHeight();
    // The extra 1 centres the text in the area below the divider rather than in the whole row.
    // With a height of 56 and a column of 38, top is 9.5: 8.5 below the divider and 8.5 above the
    // bottom edge.
    double top = (height() + 1 - column) / 2.0;
    const double avail = std::max(0.0, right - x);
    ls.draw(p, x, top, QFontMetricsF(ls.font).elidedText(_item.label, Qt::ElideRight, avail),
            t.color(QkColorRole::textPrimary));
    if (!_item.subtitle.isEmpty()) {
      const QkTextStyle ss = subtitleStyle();
      top += ls.lineHeight() + 2;
      ss.draw(p, x, top, QFontMetricsF(ss.font).elidedText(_item.subtitle, Qt::ElideRight, avail),
              t.color(QkColorRole::textSecondary));
    }
  }

 private:
  ActionSheetItem _item;
};

class CancelRow : public QkPressable {
 public:
  CancelRow(const QString& label, QWidget* parent) : QkPressable(parent), _label(label) {
    setObjectName(QStringLiteral("action-sheet-cancel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
  }
  QSize sizeHint() const override {
    return {int(std::ceil(cancelStyle().width(_label) + 2 * kRowPadH)), int(kRowMinHeight)};
  }

 protected:
  // Closes without a value, which sets a cancel apart from any chosen item.
  void onTap() override { popOwnRoute(this); }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
      activate();
      return;
    }
    QkPressable::keyPressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTopBorder(p, this);
    cancelStyle().drawIn(p, QRectF(kRowPadH, 1, width() - 2 * kRowPadH, height() - 1), _label,
                         QkStyleContext::qk(this).color(QkColorRole::accentText));
  }

 private:
  QString _label;
};

// Draws only the rounded fill. The corners outside it stay unpainted, hence no system background,
// and the shadow effect belongs to the widget once it is set.
class Panel : public QWidget {
 public:
  explicit Panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("action-sheet-panel"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGraphicsEffect(new QkOverlayShadowEffect(this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QkStyleContext::qk(this).color(QkColorRole::overlay));
    p.drawRoundedRect(QRectF(rect()), kPanelRadius, kPanelRadius);
  }
};

// The sheet's content: the panel at the bottom centre with 8 px around it.
class ActionSheet : public QWidget {
 public:
  ActionSheet(const QString& cancelLabel, const QList<ActionSheetItem>& items,
              const QString& title, QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("action-sheet"));
    _panel = new Panel(this);
    _scroll = new QScrollArea(_panel);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAutoFillBackground(false);
    // Created without a parent because setWidget below takes ownership. Its layout has to be in
    // place before that call.
    _column = new QWidget();
    auto* col = new QVBoxLayout(_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new TitleView(title, _column));
    for (const auto& item : items) col->addWidget(new ItemRow(item, _column));
    col->addWidget(new CancelRow(cancelLabel, _column));
    _scroll->setWidget(_column);
    // The panel draws the fill; the scroll area and its column stay clear.
    _scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns the automatic background fill of its widget on.
    _column->setAutoFillBackground(false);
  }

  QSize sizeHint() const override {
    const QSize c = _column->sizeHint();
    // There is a margin left, right and below but none above: rows of 300 by 200 ask for 316 by
    // 208.
    return {c.width() + int(2 * kOuter), c.height() + int(kOuter)};
  }
  // Small on purpose of layout: the sheet may be squeezed far below the height of its rows, and
  // resizeEvent then lets them scroll.
  QSize minimumSizeHint() const override { return {120, 80}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // Bottom centre, as tall as its rows, scrolling when the space is short.
    const int w = std::max(0, width() - int(2 * kOuter));
    // In a height of 400, rows of 200 give a panel of 200 at y = 192 without a scroll bar. Rows of
    // 500 are cut to 392 at y = 0 and scroll.
    const int h = std::min(_column->sizeHint().height(), std::max(0, height() - int(kOuter)));
    _panel->setGeometry(int(kOuter), height() - int(kOuter) - h, w, h);
    _scroll->setVerticalScrollBarPolicy(_column->sizeHint().height() > h ? Qt::ScrollBarAsNeeded
                                                                           : Qt::ScrollBarAlwaysOff);
    _scroll->setGeometry(0, 0, w, h);
  }

 private:
  Panel* _panel;
  QScrollArea* _scroll;
  // Owned by the scroll area. Its size hint is the full height of the rows, whatever part of them
  // is visible.
  QWidget* _column;
};

}  // namespace

QString actionSheetSemanticLabel(const QWidget* place, const ActionSheetItem& item) {
  if (item.subtitle.isEmpty()) return item.label;
  const AppLocalizations& l = textsAt(place);
  // The language supplies both the sentence end and the gap. With a full stop and a space, "Close"
  // and "All positions" become "Close. All positions".
  return item.label + l.qkUiSentenceEnd() + l.qkUiSentenceGap() + item.subtitle;
}

QkRoute* showActionSheet(QWidget* context, const QString& cancelLabel,
                         const QList<ActionSheetItem>& items, const QString& title) {
  QkSheetOptions options;
  // Panel paints its own fill and shadow, so the route's background and elevation are switched
  // off; otherwise a second surface would show around the 8 px margin.
  options.backgroundColor = QColor(Qt::transparent);
  options.elevation = 0;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  // The factory captures copies of the texts and items, so the caller's list need not outlive this
  // call.
  return showQkSheet(
      context,
      [=](QWidget* parent) { return new ActionSheet(cancelLabel, items, title, parent); },
      options);
}

}  // namespace qk
