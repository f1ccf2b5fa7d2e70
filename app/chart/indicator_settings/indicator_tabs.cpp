/*
 * Builds two tabs of an indicator's settings: one edits its inputs and levels, the other the
 * timeframes it is shown on. Both hold a reference to one edit session. An edit hands the session
 * a function that returns an altered copy of the settings, and sync() then carries the session's
 * current values and issues back into the widgets. The widgets have to exist before sync() runs,
 * so each constructor creates them first and binds sync() to the texts last. Input rows are fixed
 * once built, while level rows come and go and are tracked by a lasting id instead of their
 * position.
 */
#include "chart/indicator_settings/indicator_tabs.h"

#include "chart/indicator_settings/indicator_dropdown.h"
#include "chart/indicators/indicator_names.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qk {

namespace {

// The cross of a remove target.
class CrossGlyph : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Draws two strokes of equal length through the centre, 8 units wide and high whatever the
  // widget's size. The colour is looked up on each paint, so a repaint is enough to pick up a
  // changed style.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QkStyleContext::color(this, QkColorRole::textSecondary), 1.4, Qt::SolidLine,
                  Qt::RoundCap));
    // The centre is taken in floating point because QRect's own centre is a whole pixel: for a
    // width of 24 it gives 11, while QRectF gives 12, the true middle.
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
    p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
  }
};

// Creates the line under a row that later shows its issue. It starts hidden, so a row without an
// issue shows no message.
QkFieldMessage* issueMessage(QWidget* parent) {
  auto* m = new QkFieldMessage(QString(), QkSeverity::neutral, parent);
  m->hide();
  return m;
}

// A null issue hides the message and leaves its old text in place; the text is replaced before the
// message is shown again, so the old one does not reappear.
void showIssue(QkFieldMessage* m, const AppLocalizations& l10n, const IndicatorIssue* issue) {
  if (issue) m->setMessage(indicatorIssueMessage(l10n, *issue), QkSeverity::neutral);
  m->setVisible(issue != nullptr);
}

// NaN marks a level whose typed text is not a number, so it has no value to print and gives an
// empty string.
QString levelValueText(double v) { return std::isnan(v) ? QString() : indicatorShortestText(v); }

}  // namespace

// The session is kept by reference and must outlive the tab. _build() has to come before the
// binding, since sync() walks the maps and the level column that _build() fills.
IndicatorInputsTab::IndicatorInputsTab(IndicatorEditSession& session, std::function<void()> onOk,
                                       bool focusFirst, QWidget* parent)
    : QWidget(parent), _session(session), _onOk(std::move(onOk)), _focusFirst(focusFirst) {
  setObjectName("tab-inputs");
  _build();
  // The labels are set anew in place; the issues and the level rows follow in sync().
  qkBindTexts(this, [this](const AppLocalizations&) { sync(); });
}

// Runs once, from the constructor. Texts and metrics are read at the parent widget, whereas the
// later sync() reads them at the tab itself. Each visible text is set here and also bound, so a
// change of language alters it without rebuilding the rows.
void IndicatorInputsTab::_build() {
  const AppLocalizations& l10n = textsAt(parentWidget());
  const IndicatorMetrics metrics = indicatorMetricsOf(parentWidget());
  const IndicatorSchema& schema = _session.current().schema();
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(4);
  if (schema.inputs.isEmpty()) {
    auto* none = new QkTextView(l10n.indicatorNoInputs(), QkText::ui(13), QkColorRole::textSecondary, this);
    none->setObjectName("indicator-no-inputs");
    qkBindText(none, [](const AppLocalizations& l) { return l.indicatorNoInputs(); });
    _column->addWidget(none);
  } else {
    auto* calculation = new IndicatorSectionLabel(l10n.indicatorCalculation(), this);
    qkBindText(calculation, [](const AppLocalizations& l) { return l.indicatorCalculation(); });
    _column->addWidget(calculation);
    // Marks the first row of either kind. If that row is a choice, no number field takes the focus
    // and firstField() stays null, even when number fields follow.
    bool first = true;
    for (const InputSpec* in : indicatorWindowInputs(schema)) {
      auto* row = new QWidget(this);
      row->setObjectName("indicator-input-" + in->name);
      row->setMinimumHeight(metrics.rowHeight());
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      const QString label = indicatorInputLabel(l10n, in->name);
      auto* labelView = new QkTextView(label, QkText::ui(13), QkColorRole::textPrimary, row);
      line->addWidget(labelView, 1, Qt::AlignVCenter);
      // The name is copied because the bound functions live on after this loop has ended.
      const QString inputName = in->name;
      qkBindText(labelView, [inputName](const AppLocalizations& l) { return indicatorInputLabel(l, inputName); });
      if (in->kind == InputKind::choice) {
        // Each option pairs the stored id with its label, for example "sma" with its translated
        // name. Only the id reaches the settings, so a change of language does not touch the saved
        // value.
        IndicatorDropdown::Options options;
        for (const QString& c : in->choices) options << std::pair{c, indicatorChoiceLabel(l10n, c)};
        // A missing input or one that does not hold text selects the empty id, the same rule that
        // sync() applies.
        const IndicatorValue* v = findIn(_session.current().inputs, in->name);
        const QString name = in->name;
        auto* dropdown = new IndicatorDropdown(
            options, v && v->isText() ? *v->text() : QString(),
            [this, name](const QString& id) {
              _session.change([&](const IndicatorSettings& s) { return s.withInput(name, id); });
            },
            label, false, row);
        dropdown->setObjectName("indicator-input-choice-" + in->name);
        // The choices are captured by value, and the options are rebuilt with the same ids in the
        // same order, so only the labels differ.
        qkBindTexts(dropdown, [dropdown, inputName, choices = in->choices](const AppLocalizations& l) {
          IndicatorDropdown::Options options;
          for (const QString& c : choices) options << std::pair{c, indicatorChoiceLabel(l, c)};
          dropdown->setTexts(indicatorInputLabel(l, inputName), options);
        });
        line->addWidget(dropdown, 0, Qt::AlignVCenter);
        _dropdowns.insert(in->name, dropdown);
      } else {
        IndicatorNumberFieldSpec spec;
        spec.number.integer = in->kind == InputKind::integer;
        // The two fallbacks differ: without a step the buttons move by 1, but the decimals are
        // worked out from 0.01. Number inputs in the catalogue carry a step, so for them both come
        // from the same figure, such as 0.1 for "deviation".
        spec.number.step = in->step.value_or(1);
        spec.number.min = in->min;
        spec.number.max = in->max;
        spec.number.decimals = indicatorDecimalsOf(in->step.value_or(0.01));
        spec.label = label;
        spec.increaseLabel = l10n.indicatorIncrease(label);
        spec.decreaseLabel = l10n.indicatorDecrease(label);
        spec.autofocus = first && _focusFirst;
        spec.metrics = metrics;
        const QString name = in->name;
        spec.onChanged = [this, name](const IndicatorValue& v) {
          _session.change([&](const IndicatorSettings& s) { return s.withInput(name, v); });
        };
        // The callback may be empty, and calling an empty std::function throws, hence the test.
        spec.onSubmit = [this] {
          if (_onOk) _onOk();
        };
        // An input that is absent from the settings starts with the schema's default; for the
        // period of QK_RSI that is 14.
        const IndicatorValue* v = findIn(_session.current().inputs, in->name);
        auto* field = new IndicatorNumberField(spec, v ? *v : in->defaultValue, row);
        field->setObjectName("indicator-input-field-" + in->name);
        qkBindTexts(field, [field, inputName](const AppLocalizations& l) {
          const QString label = indicatorInputLabel(l, inputName);
          field->setAccessibleName(label);
          field->edit()->setAccessibleName(label);
          field->increase()->setAccessibleName(l.indicatorIncrease(label));
          field->decrease()->setAccessibleName(l.indicatorDecrease(label));
        });
        line->addWidget(field);
        _inputFields.insert(in->name, field);
        if (first) _firstField = field;
      }
      first = false;
      _column->addWidget(row);
      // The message belongs to the tab and sits below the row, not inside it. Number and choice
      // rows share one map of messages, keyed by input name.
      auto* message = issueMessage(this);
      _column->addWidget(message);
      _inputMessages.insert(in->name, message);
    }
    auto* standard = new QkTextView(indicatorStandardValues(l10n, schema), QkText::num(12),
                                    QkColorRole::textSecondary, this);
    standard->setObjectName("indicator-standard-values");
    // The schema is held by address, so it has to outlive this label.
    qkBindText(standard, [s = &schema](const AppLocalizations& l) { return indicatorStandardValues(l, *s); });
    _column->addWidget(standard);
  }
  // Whether there is a level section is decided here once. An empty list still counts as having
  // levels and gets the add button; without a list _levelColumn stays null, which makes
  // _syncLevels() return at once.
  if (_session.current().levels) {
    auto* levels = new IndicatorSectionLabel(l10n.indicatorLevels(), this);
    qkBindText(levels, [](const AppLocalizations& l) { return l.indicatorLevels(); });
    _column->addWidget(levels);
    _levelColumn = new QVBoxLayout;
    _levelColumn->setSpacing(4);
    _column->addLayout(_levelColumn);
    auto* add = new QkButton(l10n.indicatorAddLevel(), QkButtonVariant::outlined, this);
    add->setObjectName("indicator-level-add");
    qkBindTexts(add, [add](const AppLocalizations& l) { add->setLabel(l.indicatorAddLevel()); });
    add->setHeight(metrics.touch ? 44 : 32);
    add->setIcon(QkGlyph::plus);
    add->setOnPressed([this] { _addLevel(); });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    _column->addLayout(addRow);
  }
  // The stretch takes up the spare height, so the rows stay together at the top.
  _column->addStretch(1);
}

// Reads the settings once and validates them once, then matches issues to rows by key: an issue on
// the input "period" is found under "input:period". It changes widgets only and never the
// session's settings.
void IndicatorInputsTab::sync() {
  const AppLocalizations& l10n = textsAt(this);
  const IndicatorSettings& s = _session.current();
  const auto issues = s.validate();
  for (auto it = _inputFields.begin(); it != _inputFields.end(); ++it) {
    // A field whose input is absent from the settings keeps what it shows, but its invalid mark is
    // still refreshed.
    if (const IndicatorValue* v = findIn(s.inputs, it.key())) it.value()->setValue(*v);
    it.value()->setInvalid(findIn(issues, "input:" + it.key()) != nullptr);
  }
  for (auto it = _dropdowns.begin(); it != _dropdowns.end(); ++it) {
    const IndicatorValue* v = findIn(s.inputs, it.key());
    it.value()->setSelected(v && v->isText() ? *v->text() : QString());
    it.value()->setInvalid(findIn(issues, "input:" + it.key()) != nullptr);
  }
  for (auto it = _inputMessages.begin(); it != _inputMessages.end(); ++it)
    showIssue(it.value(), l10n, findIn(issues, "input:" + it.key()));
  _syncLevels();
}

// Brings the rows in line with the session's levels in two steps: first the number of rows is
// matched at the tail, then every row is refreshed by position. Row i therefore stands for
// levels[i] from then on.
void IndicatorInputsTab::_syncLevels() {
  if (!_levelColumn) return;
  const AppLocalizations& l10n = textsAt(this);
  const IndicatorMetrics metrics = indicatorMetricsOf(this);
  const QList<double> levels = _session.current().levels.value_or(QList<double>{});
  const auto issues = _session.current().validate();
  // One lasting id per level, so a removed row takes no other row's text with it.
  while (_levels.size() < levels.size()) _levels << LevelRow{_nextLevelId++, {}, {}, {}, {}};
  // Surplus rows are dropped from the end. A level removed by its own button does not come this
  // way, because _removeLevel() has already taken out the right row.
  while (_levels.size() > levels.size()) {
    LevelRow gone = _levels.takeLast();
    _typedLevels.remove(gone.id);
    // Deleting the row also deletes the field and the remove button inside it. The message is a
    // child of the tab, so it needs a delete of its own.
    delete gone.row;
    delete gone.message;
  }
  for (int i = 0; i < _levels.size(); ++i) {
    LevelRow& r = _levels[i];
    const QString key = QString::number(r.id);
    const double level = levels[i];
    // A level that is not a number is NaN in the settings, and the text the user typed is kept
    // aside by row id. Typing "abc" stores NaN and "abc", and the field gets "abc" back here
    // instead of being emptied.
    const IndicatorValue value =
        std::isnan(level) ? IndicatorValue(_typedLevels.value(r.id)) : IndicatorValue(level);
    // Labels count from 1 and issue keys from 0: the row labelled with 1 looks for its issue under
    // "level:0".
    const QString label = l10n.indicatorLevel(i + 1);
    // The widgets are made once per row. Later passes only update them, so a field survives the
    // edits made in it.
    if (!r.row) {
      r.row = new QWidget(this);
      r.row->setObjectName("indicator-level-" + key);
      r.row->setMinimumHeight(metrics.rowHeight());
      auto* line = new QHBoxLayout(r.row);
      line->setContentsMargins(0, 0, 0, 0);
      auto* name = new QkTextView(label, QkText::ui(13), QkColorRole::textPrimary, r.row);
      name->setObjectName("indicator-level-label");
      line->addWidget(name, 1, Qt::AlignVCenter);
      IndicatorNumberFieldSpec spec;
      spec.number = {.integer = false, .step = 1, .decimals = -1};
      spec.metrics = metrics;
      // The callbacks hold the id and look up the position when they run, since removing a row
      // above shifts the index of those below.
      const int id = r.id;
      spec.onChanged = [this, id](const IndicatorValue& v) {
        for (int k = 0; k < _levels.size(); ++k)
          if (_levels[k].id == id) _setLevel(k, v);
      };
      spec.onSubmit = [this] {
        if (_onOk) _onOk();
      };
      r.field = new IndicatorNumberField(spec, value, r.row);
      r.field->setObjectName("indicator-level-field-" + key);
      line->addWidget(r.field);
      // The glyph has no parent yet; adding it to the button's layout below makes it a child of
      // the button, which then owns it.
      auto* glyph = new CrossGlyph;
      r.remove = new IndicatorPressable(
          [this, id] {
            // The return ends the loop at once, which matters because _removeLevel() shortens the
            // list being walked.
            for (int k = 0; k < _levels.size(); ++k)
              if (_levels[k].id == id) return _removeLevel(k);
          },
          QString(), r.row);
      r.remove->setObjectName("indicator-level-remove-" + key);
      r.remove->setFixedSize(metrics.closeSquare(), metrics.closeSquare());
      auto* in = new QHBoxLayout(r.remove);
      in->setContentsMargins(0, 0, 0, 0);
      in->addWidget(glyph);
      line->addWidget(r.remove);
      r.message = issueMessage(this);
      // Appending is enough to keep the order, because new rows are only ever added at the end of
      // _levels.
      _levelColumn->addWidget(r.row);
      _levelColumn->addWidget(r.message);
    }
    // Labels follow the row's place; the field keeps its own text.
    if (auto* name = r.row->findChild<QkTextView*>("indicator-level-label")) name->setText(label);
    r.field->setAccessibleName(label);
    r.field->increase()->setAccessibleName(l10n.indicatorIncrease(label));
    r.field->decrease()->setAccessibleName(l10n.indicatorDecrease(label));
    r.field->setValue(value);
    const IndicatorIssue* issue = findIn(issues, "level:" + QString::number(i));
    r.field->setInvalid(issue != nullptr);
    r.remove->setAccessibleName(l10n.indicatorRemoveLevel(levelValueText(level)));
    showIssue(r.message, l10n, issue);
  }
}

QList<IndicatorNumberField*> IndicatorInputsTab::levelFields() const {
  QList<IndicatorNumberField*> out;
  for (const LevelRow& r : _levels) out << r.field.data();
  return out;
}

// The index must be a valid position in _levels. The typed text is stored or cleared before the
// session changes, so a sync() that follows finds text and level in agreement.
void IndicatorInputsTab::_setLevel(int index, const IndicatorValue& value) {
  const int id = _levels[index].id;
  double level = std::nan("");
  if (value.isNumber()) {
    level = *value.number();
    _typedLevels.remove(id);
  } else {
    _typedLevels.insert(id, *value.text());
  }
  _session.change([&](const IndicatorSettings& s) {
    QList<double> levels = s.levels.value_or(QList<double>{});
    // The index comes from the rows, while the list comes from the session, so it is checked
    // against the list's own length.
    if (index < levels.size()) levels[index] = level;
    return s.copyWith({.levels = std::optional(levels)});
  });
}

// Proposes the next level by repeating the last distance: 30 and 70 give 110, and -20 and -80 give
// -140. An empty list starts at 0, and a single level of 50 is followed by 60. Only the session
// changes here; the row itself is made by _syncLevels().
void IndicatorInputsTab::_addLevel() {
  _session.change([](const IndicatorSettings& s) {
    QList<double> levels = s.levels.value_or(QList<double>{});
    if (levels.isEmpty()) levels << 0;
    else if (levels.size() == 1) levels << levels[0] + 10;
    else levels << levels.last() + (levels.last() - levels[levels.size() - 2]);
    return s.copyWith({.levels = std::optional(levels)});
  });
}

// The row leaves _levels before the session changes. A later _syncLevels() then finds equal counts
// and does not drop the last row by mistake; with ids 0, 1, 2 and the middle one removed, 0 and 2
// keep their fields and typed texts.
void IndicatorInputsTab::_removeLevel(int index) {
  LevelRow gone = _levels.takeAt(index);
  _typedLevels.remove(gone.id);
  // This runs inside the press callback of a button within the row, so the row is deleted only
  // once control is back in the event loop. Until then it is hidden.
  gone.row->deleteLater();
  gone.row->hide();
  delete gone.message;
  _session.change([&](const IndicatorSettings& s) {
    QList<double> levels = s.levels.value_or(QList<double>{});
    if (index < levels.size()) levels.removeAt(index);
    return s.copyWith({.levels = std::optional(levels)});
  });
}

IndicatorVisibilityTab::IndicatorVisibilityTab(IndicatorEditSession& session, QWidget* parent)
    : QWidget(parent), _session(session) {
  setObjectName("tab-visibility");
  const AppLocalizations& l10n = textsAt(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QHBoxLayout;
  auto* title = new IndicatorSectionLabel(l10n.indicatorTimeframesHeading(), this);
  qkBindText(title, [](const AppLocalizations& l) { return l.indicatorTimeframesHeading(); });
  heading->addWidget(title);
  auto* tip = new AppTip(l10n.indicatorTimeframesHeading(), l10n.indicatorTimeframesHelp(), this);
  qkBindTexts(tip, [tip](const AppLocalizations& l) {
    tip->setTexts(l.indicatorTimeframesHeading(), l.indicatorTimeframesHelp());
  });
  heading->addWidget(tip);
  heading->addStretch(1);
  using Text = QString (AppLocalizations::*)() const;
  // Makes a shortcut that replaces the whole selection with a fixed list. The text is passed as a
  // member pointer, not as a string, so the same entry can be read again from another
  // localization.
  auto link = [&](const char* key, Text text, QStringList list) {
    auto* p = new IndicatorPressable([this, list] { _set(list); }, (l10n.*text)(), this);
    p->setObjectName(key);
    auto* in = new QHBoxLayout(p);
    in->setContentsMargins(4, 2, 4, 2);
    auto* view = new QkTextView((l10n.*text)(), QkText::ui(12), QkColorRole::accentText, p);
    in->addWidget(view);
    qkBindTexts(p, [p, view, text](const AppLocalizations& l) {
      p->setAccessibleName((l.*text)());
      view->setText((l.*text)());
    });
    heading->addWidget(p);
  };
  link("indicator-tf-all", &AppLocalizations::indicatorTimeframesAll, indicatorTimeframeNames());
  link("indicator-tf-intraday", &AppLocalizations::indicatorTimeframesIntraday, indicatorIntradayTimeframes());
  // An empty list clears every timeframe.
  link("indicator-tf-none", &AppLocalizations::indicatorTimeframesNone, {});
  column->addLayout(heading);
  _grid = new QGridLayout;
  const QStringList& names = indicatorTimeframeNames();
  for (int i = 0; i < names.size(); ++i) {
    // Cells start unticked and get their state from sync(). A click works on the timeframes the
    // session holds at that moment, so earlier clicks are not lost.
    const QString name = names[i];
    auto* cell = new IndicatorCheckRow(
        timeframeWord(name), false,
        [this, name](bool on) { _set(indicatorTimeframesToggled(_session.current().timeframes, name, on)); },
        true, true, this);
    cell->setObjectName("indicator-tf-" + name);
    // Fills rows of three from left to right: index 4 lands in row 1, column 1.
    _grid->addWidget(cell, i / 3, i % 3);
    _cells << cell;
  }
  for (int c = 0; c < 3; ++c) _grid->setColumnStretch(c, 1);
  column->addLayout(_grid);
  _message = issueMessage(this);
  column->addWidget(_message);
  column->addStretch(1);
  qkBindTexts(this, [this](const AppLocalizations&) { sync(); });
}

void IndicatorVisibilityTab::sync() {
  const IndicatorSettings& s = _session.current();
  const QStringList& names = indicatorTimeframeNames();
  // Cells and names are paired by index, so both must keep the order used when the cells were
  // created.
  for (int i = 0; i < _cells.size(); ++i) _cells[i]->setValue(s.timeframes.contains(names[i]));
  showIssue(_message, textsAt(this), findIn(s.validate(), QStringLiteral("timeframes")));
}

// Shared by the shortcuts and the cells; the given list replaces the old one entirely, so a caller
// has to pass the full selection.
void IndicatorVisibilityTab::_set(const QStringList& timeframes) {
  _session.change([&](const IndicatorSettings& s) { return s.copyWith({.timeframes = timeframes}); });
}

}  // namespace qk
