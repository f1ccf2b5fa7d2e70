/*
 * Builds a column of tickable lines, a divider and a reset line, and keeps the ticks equal to an
 * observed set of columns. A tap changes no tick itself: it calls the toggle or reset callback,
 * and the ticks follow once the observable reports a change and _sync reads the set again. kOrder
 * ties the parts together, since the labels, the entries of _lines and the lookups by column share
 * its index.
 */
#include "market/view/columns_picker.h"
#include "l10n/texts_at.h"

#include "qk_ui/components/qk_accessibility.h"
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "market/view/market_icons.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

// One row of the picker, drawn either as a check box or, when built without a checked value, as
// the reset line. The tap runs the callback and leaves the tick alone.
class PickerLine : public QkPressable {
 public:
  PickerLine(QString label, std::optional<bool> checked, std::function<void()> tap, QWidget* parent)
      : QkPressable(parent), _label(std::move(label)), _checked(checked), _tap(std::move(tap)) {
    setMinimumHeight(32);
    setAccessibleName(_label);
    setFocusPolicy(Qt::StrongFocus);
    if (_checked) setProperty(kQkChecked, *_checked);
  }
  // Giving a value to the reset line would turn it into a check box, because paintEvent picks the
  // drawing by whether _checked holds one.
  void setChecked(bool on) {
    _checked = on;
    setProperty(kQkChecked, on);
    update();
  }
  bool checked() const { return _checked.value_or(false); }
  QSize sizeHint() const override { return {240, 32}; }

 protected:
  void onTap() override {
    if (_tap) _tap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    if (isPressedDown() || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(QkColorRole::surfaceRaised));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QRectF box(10, (height() - 16) / 2.0, 16, 16);
    if (_checked) {
      if (*_checked) {
        p.setPen(QPen(t.color(QkColorRole::accentText), 1));
        p.setBrush(t.color(QkColorRole::accent));
        // The half-pixel inset centres the 1-px outline on whole pixels, which keeps its straight
        // edges sharp.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setFont(QkFonts::iconFont(12));
        p.setPen(t.color(QkColorRole::onAccent));
        p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&market_icons::check, 1));
      } else {
        p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      }
    } else {
      p.setFont(QkFonts::iconFont(15));
      p.setPen(t.color(QkColorRole::textPrimary));
      p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&market_icons::reset, 1));
    }
    const QkTextStyle s = QkText::ui(12.5);
    // The text starts at 36: 10 px margin, 16 px box, 10 px gap. Taking 46 off the width leaves 10
    // px free on the right.
    s.drawIn(p, QRectF(36, 0, width() - 46, height()), _label, t.color(QkColorRole::textPrimary), Qt::AlignLeft);
  }

 private:
  QString _label;
  std::optional<bool> _checked;  // none: the reset line
  std::function<void()> _tap;
};

// The display order. A column added here also needs its label at the same place in the constructor
// and a larger count in the loops over 4.
constexpr MwColumn kOrder[] = {MwColumn::day, MwColumn::spread, MwColumn::highLow, MwColumn::time};

}  // namespace

namespace {

// A 1-px line in the divider colour across the middle of its 17 px.
class PickerDivider : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() / 2, width(), 1), QkStyleContext::color(this, QkColorRole::divider));
  }
};

}  // namespace

ColumnsPickerEntry::ColumnsPickerEntry(Observable<MwColumns>& columns, std::function<void(MwColumn)> toggle,
                                       std::function<void()> reset, QWidget* parent)
    : QWidget(parent), _columns(&columns), _toggle(std::move(toggle)), _reset(std::move(reset)) {
  const AppLocalizations& l = textsAt(parent);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* title = new QWidget(this);
  auto* row = new QHBoxLayout(title);
  row->setContentsMargins(10, 6, 10, 4);
  row->setSpacing(6);
  row->addWidget(new QkTextView(l.mwMenuColumns(), QkText::ui(12, {.weight = 600}), QkColorRole::textSecondary, title));
  row->addWidget(new AppTip(l.mwMenuColumns(), l.mwColumnsTip(), title));
  row->addStretch();
  col->addWidget(title);
  // Must stay in the order of kOrder, as the loop pairs the two by index.
  const QString labels[] = {l.mwPickDay(), l.mwPickSpread(), l.mwPickHighLow(), l.mwPickTime()};
  for (int i = 0; i < 4; ++i) {
    const MwColumn c = kOrder[i];
    // The false makes this a check box line; its real state comes from the _sync call at the end
    // of the constructor.
    auto* line = new PickerLine(labels[i], false, [this, c] {
      if (_toggle) _toggle(c);
    }, this);
    line->setObjectName(QStringLiteral("columns-item-") + mwColumnName(c));
    col->addWidget(line);
    _lines << line;
  }
  auto* divider = new PickerDivider(this);
  divider->setFixedHeight(17);
  divider->setObjectName(QStringLiteral("columns-divider"));
  col->addWidget(divider);
  // Kept out of _lines, so _sync never gives it a checked value.
  auto* resetLine = new PickerLine(l.mwResetColumns(), std::nullopt, [this] {
    if (_reset) _reset();
  }, this);
  resetLine->setObjectName(QStringLiteral("columns-reset"));
  col->addWidget(resetLine);
  // With this as the context object, the connection ends when the entry is destroyed.
  connect(&columns, &ObservableBase::changed, this, [this] { _sync(); });
  _sync();
}

// The cast holds because the constructor puts nothing but PickerLine objects into _lines. A column
// outside kOrder reads as unticked.
bool ColumnsPickerEntry::checked(MwColumn column) const {
  for (int i = 0; i < 4; ++i)
    if (kOrder[i] == column) return static_cast<PickerLine*>(_lines[i])->checked();
  return false;
}

QWidget* ColumnsPickerEntry::lineOf(MwColumn column) const {
  for (int i = 0; i < 4; ++i)
    if (kOrder[i] == column) return _lines[i];
  return nullptr;
}

void ColumnsPickerEntry::_sync() {
  // The observable is not owned and the QPointer turns null when it is destroyed; the ticks then
  // keep their last state.
  if (!_columns) return;
  for (int i = 0; i < 4; ++i) static_cast<PickerLine*>(_lines[i])->setChecked(_columns->value().count(kOrder[i]));
}

}  // namespace qk
