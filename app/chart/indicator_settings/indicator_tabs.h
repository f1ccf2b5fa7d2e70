#pragma once

#include "chart/indicator_settings/indicator_controls.h"
#include "chart/indicator_settings/indicator_edit_session.h"
#include "chart/indicator_settings/indicator_number_field.h"
#include "l10n/texts_at.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QGridLayout;

namespace qk {

class AppLocalizations;
class IndicatorDropdown;
class QkButton;
class QkFieldMessage;
class QkTextView;

// The inputs and levels of the edited instance; every edit goes to the
// session at once.
class IndicatorInputsTab : public QWidget {
  Q_OBJECT
 public:
  IndicatorInputsTab(IndicatorEditSession& session, std::function<void()> onOk, bool focusFirst,
                     QWidget* parent = nullptr);
  // Follows the session's current settings and issues.
  void sync();
  IndicatorNumberField* inputField(const QString& name) const { return _inputFields.value(name); }
  QList<IndicatorNumberField*> levelFields() const;
  // The first row's field when the first row is a number field.
  IndicatorNumberField* firstField() const { return _firstField; }

 private:
  struct LevelRow {
    int id;
    QPointer<QWidget> row;
    QPointer<IndicatorNumberField> field;
    QPointer<IndicatorPressable> remove;
    QPointer<QkFieldMessage> message;
  };
  void _build();
  void _syncLevels();
  void _setLevel(int index, const IndicatorValue& value);
  void _addLevel();
  void _removeLevel(int index);

  IndicatorEditSession& _session;
  std::function<void()> _onOk;
  bool _focusFirst;
  QVBoxLayout* _column = nullptr;
  QVBoxLayout* _levelColumn = nullptr;
  QHash<QString, IndicatorNumberField*> _inputFields;
  IndicatorNumberField* _firstField = nullptr;
  QHash<QString, QkFieldMessage*> _inputMessages;
  QHash<QString, IndicatorDropdown*> _dropdowns;
  QList<LevelRow> _levels;
  int _nextLevelId = 0;
  QHash<int, QString> _typedLevels;
};

// The timeframes on which the instance is drawn.
class IndicatorVisibilityTab : public QWidget {
  Q_OBJECT
 public:
  explicit IndicatorVisibilityTab(IndicatorEditSession& session, QWidget* parent = nullptr);
  void sync();

 private:
  void _set(const QStringList& timeframes);

  IndicatorEditSession& _session;
  QList<IndicatorCheckRow*> _cells;
  QGridLayout* _grid = nullptr;
  QkFieldMessage* _message = nullptr;
};

}  // namespace qk
