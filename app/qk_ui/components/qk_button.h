/*
 * Declares the kit's text button, which adds variants, sizes, a busy state and a focus ring to
 * QkPressable. The private fields are the single source of its state: setters change them, and
 * syncState brings widget properties and children into line. Taps are gated by canTap and the
 * activate keys by isActionEnabled, which give the same answer.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

class QkSpinner;

// A new variant left out of the switches in colors() and borderWidth() is drawn with neither fill
// nor border.
enum class QkButtonVariant { primary, secondary, outlined, warningOutlined, ghost, quiet };

// The kit's text button in six variants. Without an action it is disabled
// (drawn at 45 %); while busy a spinner shows and presses do nothing.
class QkButton : public QkPressable {
  Q_OBJECT
 public:
  explicit QkButton(const QString& label = {}, QkButtonVariant variant = QkButtonVariant::primary,
                    QWidget* parent = nullptr);
  ~QkButton() override;

  void setLabel(const QString& label);
  QString label() const { return _label; }
  // An empty function means no action: the button is disabled.
  void setOnPressed(std::function<void()> onPressed);
  bool hasOnPressed() const { return bool(_onPressed); }
  void setVariant(QkButtonVariant variant);
  QkButtonVariant variant() const { return _variant; }
  void setIcon(std::optional<char32_t> glyph);
  void setKeyCap(const QString& keyCap);  // empty: none
  void setHeight(double height);
  void setTextSize(double size);
  void setRadius(double radius);
  void setSizes(double height, double textSize, double radius);
  void setExpand(bool expand);
  void setSemanticLabel(const QString& label);
  void setIconOnly(bool iconOnly);
  void setFocusableWhenDisabled(bool on);
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }

  double buttonHeight() const { return _height; }
  double radius() const { return _radius; }
  // Taps and activate keys run the action.
  bool isActionEnabled() const { return _onPressed && !_busy; }
  // Opacity the whole button is drawn at.
  double drawOpacity() const { return (_onPressed || _busy) ? 1.0 : 0.45; }
  bool showFocus() const { return _showFocus; }
  double borderWidth() const;
  // Border and padding add up to 13 in every variant, so changing the variant does not change the
  // width.
  double horizontalPadding() const { return 13 - borderWidth(); }
  QkSpinner* spinner() const { return _spinner; }
  QkFocusRing* focusRing() const { return _ring; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool canTap() const override { return isActionEnabled(); }
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  // fill counts only when hasFill is set, and border only when borderWidth() is above 0.
  struct Colors {
    QRgb fill;
    bool hasFill;
    QRgb content;
    QRgb border;
  };
  Colors colors(const QkColorTokens& t) const;
  // Takes the state as an argument so that sizeHint can measure both forms, whichever is in use.
  double rowWidth(bool busy) const;
  void syncState();
  void syncFocus();
  void layoutContent();

  QString _label;
  std::function<void()> _onPressed;
  QkButtonVariant _variant;
  std::optional<char32_t> _icon;
  QString _keyCap;
  double _height = 36;
  double _textSize = 13;
  double _radius = 8;
  bool _expand = false;
  // Empty: the visible label is the accessible name.
  QString _semanticLabel;
  bool _iconOnly = false;
  // Lets a button without an action be reached by Tab; pressing it still does nothing.
  bool _focusableWhenDisabled = false;
  bool _busy = false;
  bool _showFocus = false;
  QkSpinner* _spinner = nullptr;
  // Guarded pointer: it turns null if the ring is destroyed first, hence the checks before use.
  QPointer<QkFocusRing> _ring;
};

}  // namespace qk
