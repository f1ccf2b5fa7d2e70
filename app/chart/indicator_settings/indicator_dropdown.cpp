/*
 * Shows the label of the chosen option in a field box and opens a popover menu on a tap. The
 * chosen id travels from the menu item through the popover's close value to the change callback.
 * The dropdown does not store the new choice itself: the owner calls setSelected, which renews the
 * accessible name and repaints.
 */
#include "chart/indicator_settings/indicator_dropdown.h"

#include "chart/indicator_settings/indicator_number_field.h"
#include "chart/indicator_settings/indicator_popover.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace qk {

IndicatorDropdown::IndicatorDropdown(Options options, const QString& selected,
                                     std::function<void(const QString&)> onChanged, const QString& label,
                                     bool invalid, QWidget* parent)
    : IndicatorPressable({}, label, parent),
      _options(std::move(options)),
      _selected(selected),
      _onChanged(std::move(onChanged)),
      _label(label),
      _invalid(invalid) {
  setOnTap([this] { _open(); });
  // The size is fixed once, from the mode in force on the parent at this moment.
  setFixedSize(sizeHint());
  _relabel();
}

QSize IndicatorDropdown::sizeHint() const { return {132, indicatorMetricsOf(parentWidget()).fieldHeight()}; }

void IndicatorDropdown::setSelected(const QString& id) {
  _selected = id;
  _relabel();
  update();
}

void IndicatorDropdown::setTexts(const QString& label, Options options) {
  _label = label;
  _options = std::move(options);
  _relabel();
  update();
}

void IndicatorDropdown::setInvalid(bool invalid) {
  _invalid = invalid;
  update();
}

QString IndicatorDropdown::shownLabel() const {
  for (const auto& [id, label] : _options)
    if (id == _selected) return label;
  return {};
}

// Joins name and choice, for example "Source, Close", so it must be rerun whenever the label, the
// options or the selection changes.
void IndicatorDropdown::_relabel() { setAccessibleName(_label + QStringLiteral(", ") + shownLabel()); }

void IndicatorDropdown::_open() {
  const IndicatorMetrics m = indicatorMetricsOf(this);
  // Stays empty when no option has the selected id, so the menu is built without a selected index.
  std::optional<int> selectedIndex;
  for (int i = 0; i < _options.size(); ++i)
    if (_options[i].first == _selected) selectedIndex = i;
  // The first callback builds the menu and the second receives the result. An empty result reports
  // nothing. The lifetime guard keeps the second from running on a dropdown that is already gone.
  showIndicatorPopover(
      this,
      [&](QWidget* popover) -> QWidget* {
        QList<QkMenuItem> items;
        for (const auto& [id, label] : _options) {
          // A named copy is captured because the action runs after this loop has moved on, and
          // C++17 lambdas cannot capture a structured binding.
          const QString chosen = id;
          items << QkMenuItem{.label = label, .onTap = [popover, chosen] {
                                if (auto* p = qobject_cast<IndicatorPopover*>(popover)) p->close(chosen);
                              }};
        }
        auto* menu = new QkMenu(m.touch ? 44 : 34, items, selectedIndex, popover);
        menu->setObjectName("indicator-dropdown-menu");
        return menu;
      },
      _life.guard([this](std::optional<QVariant> value) {
        // The already selected option is reported too.
        if (value && _onChanged) _onChanged(value->toString());
      }),
      true, 148);
}

void IndicatorDropdown::paintEvent(QPaintEvent* e) {
  {
    QPainter p(this);
    // Focus is passed as false because the base class draws its own ring for keyboard focus at the
    // end.
    paintIndicatorFieldBox(p, this, false, _invalid);
    const QkColorTokens& t = QkStyleContext::qk(this);
    p.setFont(QkText::ui(13).font);
    p.setPen(QColor::fromRgba(t.textPrimary));
    // The right inset keeps the text clear of the chevron. At a width of 132 the text spans x 10
    // to 106 and the chevron 114 to 122.
    const QRect text = rect().adjusted(10, 0, -26, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(shownLabel(), Qt::ElideRight, text.width()));
    p.setPen(QPen(QColor::fromRgba(t.textSecondary), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(width() - 14, height() / 2.0);
    QPainterPath chevron;
    chevron.moveTo(c.x() - 4, c.y() - 2);
    chevron.lineTo(c.x(), c.y() + 2);
    chevron.lineTo(c.x() + 4, c.y() - 2);
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
  }
  IndicatorPressable::paintEvent(e);
}

}  // namespace qk
