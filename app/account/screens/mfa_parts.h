#pragma once

// The pieces of the two-step and password screens: the frame, the code
// field, the heading, the mark, the status line and the hint, with their
// phone and desktop sizes.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/connection/screens/gate_parts.h"
#include "qk_ui/components/qk_text_input.h"

class QLineEdit;

namespace qk {

class QkBareLineEdit;
class QkFieldBox;
class QkFieldLabel;
class QkFieldMessage;
class QkTextView;
class TextWithTip;
struct BrandPack;

// True when the target platform is iOS or Android.
bool mfaIsPhone(const QWidget* context);

enum class MfaCodeKind { digits, recovery };

// A full screen on the theme's background: the optional top action, then a
// centred scrolling column at most `maxWidth` wide with the brand header
// (when asked for and a brand pack is given) and the screen's body. The body
// comes from an override of buildContent or from a content builder.
class MfaFrame : public GateScreen {
  Q_OBJECT
 public:
  // Adds the screen's body to the column; the flag is the phone flag.
  using Content = std::function<void(QVBoxLayout* column, bool isPhone)>;

  MfaFrame(int maxWidth, bool showBrand, const BrandPack* brand, QWidget* parent = nullptr);
  // A frame whose body comes from `content`; `topAction` (taken over by the
  // frame) goes at the top left.
  MfaFrame(int maxWidth, bool showBrand, const BrandPack* brand, Content content, QWidget* topAction,
           QWidget* parent = nullptr);

 protected:
  // Runs the content builder by default.
  virtual void buildContent(QVBoxLayout* column, bool isPhone);
  // A control at the top left; the one given at construction by default.
  virtual QWidget* topAction(bool isPhone);
  void build(QVBoxLayout* column) final;
  const BrandPack* brand() const { return _brand; }

 private:
  bool _showBrand;
  const BrandPack* _brand;
  Content _content;
  QPointer<QWidget> _topAction;
};

struct MfaCodeFieldSpec {
  QString label;
  bool isPhone = false;
  MfaCodeKind kind = MfaCodeKind::digits;
  QString placeholder;
  std::optional<QString> error;
  bool enabled = true;
  bool autofocus = false;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onComplete;   // digits: at exactly 6
  std::function<void(const QString&)> onSubmitted;  // the keyboard's submit key
  QString fieldKey;
};

// A small label above a one-line code input in a rounded box, and the error
// text under it.
class MfaCodeField : public QWidget {
  Q_OBJECT
 public:
  explicit MfaCodeField(MfaCodeFieldSpec spec, QWidget* parent = nullptr);

  QkBareLineEdit* lineEdit() const { return _edit; }
  QString text() const;
  void setText(const QString& text);
  void clear();
  void setError(const std::optional<QString>& error);
  std::optional<QString> error() const { return _spec.error; }
  void setLabel(const QString& label);
  void setEnabledState(bool enabled);
  bool enabledState() const { return _spec.enabled; }
  QkFieldBox* box() const { return _box; }
  const MfaCodeFieldSpec& spec() const { return _spec; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent*) override;

 private:
  void syncHint();

  MfaCodeFieldSpec _spec;
  QkFieldLabel* _label = nullptr;
  QkBareLineEdit* _edit = nullptr;
  QkFieldBox* _box = nullptr;
  QkFieldMessage* _message = nullptr;
  bool _focusedOnce = false;
};

// The title in bold and the body under it, both centred; a help tip after
// the body when one is given.
class MfaHeading : public QWidget {
  Q_OBJECT
 public:
  MfaHeading(const QString& title, const QString& body, bool isPhone, const std::optional<QString>& tip = {},
             QWidget* parent = nullptr);
  // Other texts in place; a heading built without a tip keeps none.
  void setTexts(const QString& title, const QString& body, const std::optional<QString>& tip = {});

 private:
  QkTextView* _title = nullptr;
  QkTextView* _body = nullptr;
  TextWithTip* _withTip = nullptr;
};

class MfaMark : public GateMark {
  Q_OBJECT
 public:
  MfaMark(char32_t glyph, bool isPhone, QWidget* parent = nullptr);
};

class MfaStatusLine : public GateStatusLine {
  Q_OBJECT
 public:
  // The alert icon unless a spinner or another icon is asked for.
  MfaStatusLine(const QString& text, bool isPhone, Leading leading = Leading::icon,
                char32_t glyph = gate_glyph::alert, QWidget* parent = nullptr);
  // Changes the text, keeping the leading element; announced only when it
  // differs.
  void setText(const QString& text);
  void setGlyph(char32_t glyph);
};

class MfaHint : public QWidget {
  Q_OBJECT
 public:
  MfaHint(const QString& text, bool isPhone, QWidget* parent = nullptr);
  QString text() const { return _text; }
  void setText(const QString& text);

 private:
  QString _text;
  QkTextView* _view = nullptr;
};

// A rounded box in the raised colour, edged in the divider colour, for the
// key and the recovery codes.
class MfaBox : public QWidget {
  Q_OBJECT
 public:
  explicit MfaBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// `w` in a block below a gap of `gap`; hiding the block hides the gap too.
QWidget* mfaGapped(QWidget* parent, QWidget* w, int gap, Qt::Alignment align = {});

// A six-digit one-time code field below a password form: "000000" hint,
// one-time-code autofill, a tip under the label's own name, Done key.
QkTextInputSpec mfaCodeInputSpec(const QString& label, const QString& tip, const QString& fieldKey);

// Button sizes of the two-step screens: height and text size.
struct MfaButtonSize {
  double height;
  double text;
};
MfaButtonSize mfaButtonSize(bool isPhone);
MfaButtonSize mfaExitButtonSize(bool isPhone);

}  // namespace qk
