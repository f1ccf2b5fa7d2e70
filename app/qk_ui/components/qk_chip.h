/*
 * Declares a chip whose size follows from two flags, compact and large, instead of from free
 * numbers. Height, padding and text size are computed on each call, so there is no stored size to
 * keep in step.
 */
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_pressable.h"

namespace qk {

// Pill-shaped choice chip: a label in number text, or an icon.
class QkChip : public QkPressable {
  Q_OBJECT
 public:
  explicit QkChip(const QString& label = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setIcon(std::optional<char32_t> icon);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  void setCompact(bool compact);
  void setLarge(bool large);
  void setSemanticLabel(const QString& label);
  void setOnTap(std::function<void()> onTap);

  // The form in use: large wins over compact.
  double chipHeight() const { return _large ? 34 : _compact ? 26 : 30; }
  double paddingH() const { return _large ? 13 : _compact ? 9 : 11; }
  double textSize() const { return _large ? 13 : _compact ? 11.5 : 12.5; }

  QSize sizeHint() const override;
  // Together with the Fixed policy this keeps layouts from squeezing the chip below its content.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;

 private:
  double contentWidth() const;
  // Call after any change to what is shown, measured or spoken.
  void changed();

  QString _label;
  std::optional<char32_t> _icon;
  bool _selected = false;
  bool _compact = false;
  bool _large = false;
  // Empty: the label is spoken. An icon chip without a label needs it to have a name at all.
  QString _semanticLabel;
  std::function<void()> _onTap;
};

}  // namespace qk
