#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

// Small icon button of table rows and toolbars; optionally boxed, with text
// and a key cap after the icon. Takes no focus and has no hover look.
class QkIconButton : public QkPressable {
  Q_OBJECT
 public:
  QkIconButton(char32_t icon, const QString& semanticLabel, QWidget* parent = nullptr);

  void setIcon(char32_t icon);
  void setSemanticLabel(const QString& label);
  void setOnPressed(std::function<void()> onPressed);
  void setText(const QString& text);
  void setBoxed(bool boxed);
  void setIconSize(double size);
  void setKeyCap(const QString& keyCap);
  void setDense(bool dense);
  // The icon's and text's colour role, read at paint time; none: the
  // primary text colour when boxed, else the secondary one.
  void setContentRole(std::optional<QkColorRole> role);
  std::optional<QkColorRole> contentRole() const { return _contentRole; }
  bool boxed() const { return _boxed; }
  bool dense() const { return _dense; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;

 private:
  double boxHeight() const { return _dense ? 19 : 24; }
  double padding() const { return (_boxed || _dense) ? 8 : 5; }
  double rowWidth() const;
  void changed();

  char32_t _icon;
  QString _semanticLabel;
  std::function<void()> _onPressed;
  QString _text;
  bool _boxed = false;
  double _iconSize = 14;
  QString _keyCap;
  bool _dense = false;
  std::optional<QkColorRole> _contentRole;
};

}  // namespace qk
