/*
 * Shows a fixed-size panel that filters a symbol list as the user types and hands the clicked name
 * to a callback. Each change of the field runs the filter over the full list and passes the names
 * found to the keyed rows, which build their buttons through the factory given in the constructor.
 * A click closes the panel first and reports the name afterwards.
 */
#include "chart/tile/symbol_picker.h"
#include "core/outside_text.h"

#include "chart/tile/picker_header.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qk {

// One symbol of the picker's list, kept by its name.
class SymbolPickRow : public QToolButton {
 public:
  explicit SymbolPickRow(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void set(const QString& name) {
    setObjectName(QStringLiteral("chart-symbol-pick-") + name);
    setText(neutralisedBidi(name));
  }
};

QStringList pickableSymbols(const std::vector<v0::SymbolBrief>& symbols, const QString& search) {
  // Both sides are raised to capitals, so "eur" finds "EURUSD". The search is not trimmed: a
  // trailing space has to occur in the name too.
  const QString q = search.toUpper();
  QStringList out;
  for (const auto& s : symbols) {
    const QString name = QString::fromStdString(s.name());
    if (q.isEmpty() || name.toUpper().contains(q)) out << name;
  }
  return out;
}

SymbolPickerDialog::SymbolPickerDialog(std::vector<v0::SymbolBrief> symbols, std::function<void(const QString&)> onPick,
                                       QWidget* parent)
    : QWidget(parent), _symbols(std::move(symbols)), _onPick(std::move(onPick)) {
  setObjectName(QStringLiteral("chart-symbol-picker"));
  setFixedSize(320, 360);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(8);
  _search = addPickerHeader(
      col, this, parent ? parent : this, [](const AppLocalizations& l) { return l.chartChooseSymbol(); },
      QStringLiteral("chart-symbol-search"), [](const AppLocalizations& l) { return l.chartSearch(); });
  _column = new QkKeyedColumn(this, QkKeyedColumn::Scrolling::vertical);
  _rows = std::make_unique<QkKeyedRows<QString, SymbolPickRow>>(_column, [this, life = _life.token()](const QString& name, QWidget* parent) {
    auto* row = new SymbolPickRow(parent);
    row->set(name);
    QObject::connect(row, &QToolButton::clicked, row, [this, life, row] {
      if (!life) return;
      const QString picked = row->text();  // a copy: closing releases the row
      // The callback is copied as well, because closing can destroy the dialog and its members
      // while this handler still runs. Nothing after the close may touch a member.
      auto pick = _onPick;
      if (!popOwnRoute(this)) hide();
      if (pick) pick(picked);
    });
    return row;
  });
  col->addWidget(_column->outer(), 1);
  connect(_search, &QLineEdit::textChanged, this, [this] { _rebuild(); });
  _search->setFocus();
  // The first fill is explicit, since the empty field has sent no change signal yet.
  _rebuild();
}

// Defined here because the header only declares the rows' type, and the unique pointer needs it
// complete to delete it.
SymbolPickerDialog::~SymbolPickerDialog() = default;

void SymbolPickerDialog::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  QPointer<QLineEdit> field = _search;
  // Focus waits for the next turn of the event loop, when the field may already be gone or hidden,
  // hence both checks.
  QTimer::singleShot(0, this, [field] {
    if (field && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
  });
}

void SymbolPickerDialog::_rebuild() {
  _rows->setItems(pickableSymbols(_symbols, _search->text()), [](const QString& name) { return name; });
}

void SymbolPickerDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
  p.drawRoundedRect(rect(), 12, 12);
}

void showSymbolPicker(QWidget* context, std::vector<v0::SymbolBrief> symbols,
                      std::function<void(const QString&)> onPick) {
  showQkDialog(context, [symbols = std::move(symbols), onPick = std::move(onPick)](QWidget* parent) -> QWidget* {
    // Symbols and callback are copied into the dialog, so the builder keeps its own and can run
    // again.
    return new SymbolPickerDialog(symbols, onPick, parent);
  });
}

}  // namespace qk
