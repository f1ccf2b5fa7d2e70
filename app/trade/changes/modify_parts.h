#pragma once

// Pieces of the modify dialog: the money split of a result that always adds
// up to its net, the trailing-stop field and its reading, and the dialog's
// frame, trade block, labels, link buttons and hints.

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_text_view.h"

class QHBoxLayout;
class QVBoxLayout;

namespace qk {

class QkButton;
class QkIconButton;

// A money result for display, in E8 of the account currency. The price part
// is what is left of the rounded net after the rounded commission and swap.
struct RoundedNet {
  int64_t netE8 = 0;
  int64_t priceE8 = 0;
  int64_t commissionE8 = 0;
  int64_t swapE8 = 0;
  bool hasCommission = false;
  bool hasSwap = false;

  // The sum is taken in 128 bits before rounding, so three large parts
  // cannot wrap; a net beyond the 64-bit range is held at its limit.
  static RoundedNet of(int64_t commissionE8, const QString& currency, int64_t priceResultE8, int64_t swapE8);
  bool operator==(const RoundedNet&) const = default;
};

// A trailing distance as typed: a whole number from 0 to 4294967295; none
// for an empty text, anything but digits, or a number beyond the range,
// whatever its length.
std::optional<uint32_t> readTrailingPoints(const QString& text);

// The trailing-stop field: digits only, in the number style, with the off
// word after the number while it shows 0.
class ModifyTrailingField : public QWidget {
  Q_OBJECT
 public:
  ModifyTrailingField(const QString& text, std::function<void(const QString&)> onChanged, const QString& offLabel,
                      bool showOff, QWidget* parent = nullptr);
  QLineEdit* edit() const { return _edit; }
  QString text() const { return _edit->text(); }
  void setShowOff(bool on);
  void setOffLabel(const QString& offLabel);
  bool offShown() const { return _showOff; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* _edit;
  QkTextView* _off;
  bool _showOff;
};

// Small accent text that acts as a button.
class ModifyLinkButton : public QWidget {
  Q_OBJECT
 public:
  ModifyLinkButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  void setLabel(const QString& label);
  void press() { if (_onTap) _onTap(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QString _label;
  std::function<void()> _onTap;
};

// The hint under a stop field: the distance sentence, the money result if
// the stop is hit, and the breakdown line.
struct ModifyHintParts {
  QString distance;
  QString prefix;
  std::optional<QString> amount;
  QString suffix;
  std::optional<QkColorRole> amountRole;  // none: the plain text colour
  QString breakdown;  // empty: none
};

class ModifyHint : public QWidget {
  Q_OBJECT
 public:
  // `key`: the hint's own key; `identity` ("modify-sl", "modify-tp") keys
  // its parts: identity + "-distance", "-if-hit", "-breakdown".
  ModifyHint(const QString& key, const QString& identity, QWidget* parent = nullptr);
  void set(const std::optional<ModifyHintParts>& parts);
  QkTextView* distance() const { return _distance; }
  QkTextView* ifHit() const { return _ifHit; }
  QkTextView* breakdown() const { return _breakdown; }

 private:
  QkTextView* _distance;
  QkTextView* _ifHit;
  QkTextView* _breakdown;
};

// The card of the dialog: title row with a close button, the body (it
// scrolls when taller than the window allows) and the button row.
class ModifyFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 440;
  explicit ModifyFrame(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setCloseAction(const QString& tooltip, std::function<void()> onClose);
  QVBoxLayout* body() const { return _body; }
  QHBoxLayout* buttons() const { return _buttons; }
  QkTextView* title() const { return _title; }
  // Its own height from the body's; the body scrolls when the window is lower.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return false; }
  // Called after the body's layout changed (its height may have).
  std::function<void()> onBodyChanged;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QkTextView* _title;
  QkIconButton* _close;
  QWidget* _bodyHost;
  QVBoxLayout* _body;
  QHBoxLayout* _buttons;
};

}  // namespace qk
