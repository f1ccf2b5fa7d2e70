#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "qk_ui/theme/qk_color_tokens.h"
#include "qk_ui/theme/qk_text.h"

class QTimer;

namespace qk {

class QkTextView;

enum class QkSeverity { neutral, warning, danger };
enum class QkFieldSize { regular, large };

// danger: sell; warning: warning; neutral: textPrimary.
QRgb qkSeverityColor(const QWidget* place, QkSeverity severity);

// The border-less line edit every kit field uses inside its own box: no
// frame or fill, no margins, the hint in its own style while empty and the
// cursor in the accent-text colour.
class QkBareLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit QkBareLineEdit(QWidget* parent = nullptr);
  void setHint(const QString& hint, const QkTextStyle& hintStyle);
  QString hint() const { return _hint; }
  void setTextStyle(const QkTextStyle& style);
  // Hides the text behind "•".
  void setObscured(bool on);
  bool obscured() const { return _obscured; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void changeEvent(QEvent*) override;
  bool event(QEvent*) override;

 private:
  void syncColors();
  void restartBlink();

  QString _hint;
  QkTextStyle _hintStyle;
  QkTextStyle _style;
  bool _obscured = false;
  bool _cursorOn = true;
  QTimer* _blink;
};

// Applies the bare decoration to a line edit.
void qkBareInput(QkBareLineEdit* edit, const QString& hint, const QkTextStyle& hintStyle);

// The rounded box around a kit field: fill, border by state and the focus
// glow outside it.
class QkFieldBox : public QWidget {
  Q_OBJECT
 public:
  explicit QkFieldBox(QWidget* parent = nullptr);
  ~QkFieldBox() override;
  // The widget whose focus the box shows (the field's line edit).
  void setFocusSource(QWidget* source);
  void setHasMessage(bool on);
  bool hasMessage() const { return _hasMessage; }
  bool focused() const;
  // Border width and colour in force now.
  double borderWidth() const;
  QRgb borderColor() const;
  bool glowShown() const { return focused() && !_hasMessage; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _source;
  QPointer<QWidget> _glow;
  bool _hasMessage = false;
  friend class QkFieldGlow;
};

// The label above a field, with an optional trailing part.
class QkFieldLabel : public QWidget {
  Q_OBJECT
 public:
  explicit QkFieldLabel(const QString& label, QWidget* trailing = nullptr, QWidget* parent = nullptr);
  QkTextView* text() const { return _text; }

 private:
  QkTextView* _text;
};

// The message under a field: an alert glyph and the wrapping text, both in
// the severity's colour; announced when it changes.
class QkFieldMessage : public QWidget {
  Q_OBJECT
 public:
  QkFieldMessage(const QString& message, QkSeverity severity, QWidget* parent = nullptr);
  void setMessage(const QString& message, QkSeverity severity);
  QString message() const;
  QkSeverity severity() const { return _severity; }
  QRgb color() const { return qkSeverityColor(this, _severity); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QkTextView* _text;
  QkSeverity _severity;
};

}  // namespace qk
