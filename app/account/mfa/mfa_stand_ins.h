#pragma once

// Small local versions of the two-step screen pieces (frame, mark, heading,
// status line, hint, 6-digit code field) used by the enrolment, recovery
// codes and change-password screens until the shared ones are in place.
// They live in their own namespace so the shared pieces can take the plain
// names.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace qk {

class QkBareLineEdit;
class QkFieldBox;
class QkFieldMessage;
class QkTextView;
class QkSpinner;

namespace mfa_stand_in {

// Icons of the two-step screens (Lucide code points).
inline constexpr char32_t kShield = 0xF4C1;
inline constexpr char32_t kBack = 0xF14F;
inline constexpr char32_t kNetworkDown = 0xF597;
inline constexpr char32_t kAlert = 0xF10B;
inline constexpr char32_t kRetry = 0xF480;
inline constexpr char32_t kCopy = 0xF252;
inline constexpr char32_t kDownload = 0xF287;

// Phones get the larger controls; the desktop build never is one.
bool isPhone(const QWidget* context);

// The screen: the theme's background, an optional top action at the top
// left, and a centred column at most `maxWidth` wide holding the body.
class Frame : public QWidget {
  Q_OBJECT
 public:
  Frame(double maxWidth, QWidget* parent = nullptr);
  // The column the body goes into (owned by the frame).
  QVBoxLayout* body() const { return _body; }
  void setTopAction(QWidget* action);
  // Removes and deletes everything in the body.
  void clearBody();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVBoxLayout* _body;
  QVBoxLayout* _outer;
  QPointer<QWidget> _top;
};

// An icon in the accent text colour inside a raised circle.
class Mark : public QWidget {
  Q_OBJECT
 public:
  Mark(char32_t icon, bool phone, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t _icon;
  bool _phone;
};

// Bold centred title; the body below it, with an optional help tip.
class Heading : public QWidget {
  Q_OBJECT
 public:
  Heading(const QString& title, const QString& body, bool phone,
          const std::optional<QString>& tip = std::nullopt, QWidget* parent = nullptr);
  QString title() const;
  QString bodyText() const;

 private:
  QkTextView* _title;
  QkTextView* _body = nullptr;
  QString _bodyText;
};

// One centred row: an icon or a spinner, then the text; announced on change.
class StatusLine : public QWidget {
  Q_OBJECT
 public:
  struct Spinner {};
  StatusLine(const QString& text, bool phone, char32_t icon = kAlert, QWidget* parent = nullptr);
  StatusLine(const QString& text, bool phone, Spinner, QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);
  void setIcon(char32_t icon);
  char32_t icon() const { return _icon; }
  bool hasSpinner() const { return _spinner != nullptr; }

 private:
  void build(const QString& text, bool phone);
  QkTextView* _text = nullptr;
  QkSpinner* _spinner = nullptr;
  QWidget* _iconView = nullptr;
  char32_t _icon = kAlert;
};

// A small centred hint in the secondary colour, 8 below what precedes it.
class Hint : public QWidget {
  Q_OBJECT
 public:
  Hint(const QString& text, bool phone, QWidget* parent = nullptr);
  QString text() const;

 private:
  QkTextView* _text;
};

// A 6-digit code input: a small label above a rounded box, digits only, at
// most 6, the error below as a neutral field message.
class CodeField : public QWidget {
  Q_OBJECT
 public:
  struct Spec {
    QString label;
    QString placeholder;
    std::optional<QString> error;
    bool enabled = true;
    bool phone = false;
    QString fieldKey;
    std::function<void(const QString&)> onChanged;
    std::function<void()> onSubmitted;
  };
  CodeField(Spec spec, QWidget* parent = nullptr);
  QkBareLineEdit* lineEdit() const { return _edit; }
  QString text() const;
  void setText(const QString& text);
  void setError(const std::optional<QString>& error);
  void setEnabledState(bool enabled);
  std::optional<QString> error() const { return _spec.error; }

 private:
  Spec _spec;
  QkBareLineEdit* _edit;
  QkFieldBox* _box;
  QkFieldMessage* _message;
};

}  // namespace mfa_stand_in
}  // namespace qk
