#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_field_parts.h"

namespace qk {

class QkPressable;
class QkTextView;

// The keyboard's action button of a field.
enum class QkInputAction { unspecified, done, next, go, search, send };

struct QkTextInputSpec {
  QString label;
  QString hint;
  bool obscurable = false;    // secret: hidden behind "•" with a show/hide toggle
  QString showLabel;          // spoken label of the toggle while hidden
  QString hideLabel;          // spoken label of the toggle while visible
  QStringList autofillHints;  // handed to the platform where it has autofill
  QString message;            // empty: none
  QkSeverity severity = QkSeverity::neutral;
  std::optional<AppTipSpec> tip;
  bool enabled = true;        // false: read-only
  Qt::InputMethodHints keyboardType = Qt::ImhNone;
  QkInputAction textInputAction = QkInputAction::unspecified;
  QString fieldKey;           // object name of the text field
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
  double height = 44;
};

// A labelled single-line text field, optionally secret, with a help tip and
// a message under it. The line edit holds the text (the caller reads and
// writes it through lineEdit()).
class QkTextInput : public QWidget {
  Q_OBJECT
 public:
  explicit QkTextInput(const QkTextInputSpec& spec, QWidget* parent = nullptr);

  QkBareLineEdit* lineEdit() const { return _edit; }
  QString text() const;
  void setText(const QString& text);
  void setMessage(const QString& message, QkSeverity severity);
  // The texts of `texts` (label, hint, toggle labels, tip) in place of the
  // current ones; the typed text, cursor, focus and message stay.
  void setTexts(const QkTextInputSpec& texts);
  QkFieldBox* box() const { return _box; }
  QkFieldMessage* messageView() const { return _message; }
  AppTip* tip() const { return _tip; }
  bool obscured() const { return _obscured; }
  // The show/hide toggle of a secret field, else none.
  QkPressable* toggle() const { return _toggle; }
  const QkTextInputSpec& spec() const { return _spec; }

 private:
  void syncObscured();

  QkTextInputSpec _spec;
  QkBareLineEdit* _edit = nullptr;
  QkFieldBox* _box = nullptr;
  QkFieldMessage* _message = nullptr;
  AppTip* _tip = nullptr;
  QkTextView* _label = nullptr;
  QkPressable* _toggle = nullptr;
  bool _obscured = true;
};

struct QkStepperFieldSpec {
  QString decreaseLabel;
  QString increaseLabel;
  QString message;  // neutral message under the field; empty: none
  QString hint;
  QkFieldSize size = QkFieldSize::regular;
  std::optional<double> textSize;  // 24 large, 17 regular when absent
  bool compact = false;            // both buttons at the right, number left-aligned
  std::function<void()> onDecrease;
  std::function<void()> onIncrease;
  QString semanticLabel;
  QString fieldKey;
  bool enabled = true;
  QValidator* inputFormatter = nullptr;  // applied to typing; owned by the field
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
};

// A number field between minus and plus buttons. What a step does is the
// caller's business: the buttons only run onDecrease and onIncrease.
class QkStepperField : public QWidget {
  Q_OBJECT
 public:
  explicit QkStepperField(const QkStepperFieldSpec& spec, QWidget* parent = nullptr);

  QkBareLineEdit* lineEdit() const { return _edit; }
  QString text() const;
  void setText(const QString& text);
  void setEnabledState(bool enabled);
  bool enabledState() const { return _spec.enabled; }
  QkFieldBox* box() const { return _box; }
  QkPressable* decreaseButton() const { return _minus; }
  QkPressable* increaseButton() const { return _plus; }
  double textSize() const;
  const QkStepperFieldSpec& spec() const { return _spec; }

 private:
  QkStepperFieldSpec _spec;
  QkBareLineEdit* _edit = nullptr;
  QkFieldBox* _box = nullptr;
  QkPressable* _minus = nullptr;
  QkPressable* _plus = nullptr;
};

}  // namespace qk
