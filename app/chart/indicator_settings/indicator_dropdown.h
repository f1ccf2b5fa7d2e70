#pragma once

#include "chart/indicator_settings/indicator_controls.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace qk {

// A choice box: shows the selected option and opens a menu of all options
// anchored at its end.
class IndicatorDropdown : public IndicatorPressable {
  Q_OBJECT
 public:
  using Options = QList<std::pair<QString, QString>>;  // id, label
  IndicatorDropdown(Options options, const QString& selected, std::function<void(const QString&)> onChanged,
                    const QString& label, bool invalid, QWidget* parent = nullptr);

  void setSelected(const QString& id);
  // New label and option labels in place (a language change); the choice stays.
  void setTexts(const QString& label, Options options);
  void setInvalid(bool invalid);
  bool invalid() const { return _invalid; }
  // The label of the selected option; empty when none has its id.
  QString shownLabel() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void _open();
  void _relabel();

  Options _options;
  QString _selected;
  std::function<void(const QString&)> _onChanged;
  QString _label;
  bool _invalid;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
