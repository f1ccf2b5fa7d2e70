#pragma once

// Pieces shared by the full-window gate and sign-in screens: the screen base
// (background, neutral theme when none is above it, a centred scrolling
// column built on first show), the brand header, the round mark, the status
// line, plain and selectable texts, and the support contact.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "qk_ui/theme/qk_color_tokens.h"
#include "qk_ui/theme/qk_text.h"

class QVBoxLayout;

namespace qk {

class AppLocalizations;
class QkSpinner;
class QkTextView;
struct BrandPack;

namespace gate_glyph {
inline constexpr char32_t alert = 0xF10B;    // alert-circle
inline constexpr char32_t wifiOff = 0xF597;  // no network
inline constexpr char32_t retry = 0xF492;    // rotate-cw
inline constexpr char32_t shield = 0xF4BF;
inline constexpr char32_t unlock = 0xF55F;
inline constexpr char32_t info = 0xF36E;
inline constexpr char32_t backArrow = 0xF14F;
}  // namespace gate_glyph


// The brand's support e-mail and phone joined by the catalogue's " or ", the one
// that is set, or none.
std::optional<QString> gateSupportContact(const BrandPack* brand, const AppLocalizations& l10n);

// A full-window screen on the theme's background. Its content is built on
// first show (or by ensureBuilt), when the scopes above it are reachable.
class GateScreen : public QWidget {
  Q_OBJECT
 public:
  explicit GateScreen(QWidget* parent = nullptr);
  // Builds the content now if it was not built yet.
  void ensureBuilt();
  bool isBuilt() const { return _built; }

 protected:
  // Adds the screen's parts to `column`, once; the parts follow a language
  // or numbers-font change in place (qkBindTexts).
  virtual void build(QVBoxLayout* column) = 0;
  // The column's widest width and its outer margin.
  void setColumn(int maxWidth, int margin);
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  bool _built = false;
  int _maxWidth = 360;
  int _margin = 24;
};

// The brand's display name with its logo above it when one loads.
class GateBrandHeader : public QWidget {
  Q_OBJECT
 public:
  explicit GateBrandHeader(const BrandPack& brand, QWidget* parent = nullptr);
};

// A circle in the raised colour, edged in the divider colour, holding one
// icon.
class GateMark : public QWidget {
  Q_OBJECT
 public:
  GateMark(char32_t glyph, QkColorRole iconRole, double diameter = 64, double iconSize = 30,
           QWidget* parent = nullptr);
  char32_t glyph() const { return _glyph; }
  QkColorRole iconRole() const { return _role; }
  // The circle's size: a centred mark is given at least that much.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char32_t _glyph;
  QkColorRole _role;
  double _diameter;
  double _iconSize;
};

// One centred row: an optional icon or spinner, then the text. Its text is
// announced when it changes.
class GateStatusLine : public QWidget {
  Q_OBJECT
 public:
  enum class Leading { none, icon, spinner };
  explicit GateStatusLine(double textSize = 13, QWidget* parent = nullptr);
  void set(const QString& text, Leading leading, char32_t glyph = gate_glyph::alert,
           QkColorRole iconRole = QkColorRole::textSecondary, QkColorRole textRole = QkColorRole::textSecondary);
  QString text() const;
  Leading leading() const { return _leading; }
  char32_t glyph() const { return _glyph; }
  QkColorRole textRole() const { return _textRole; }
  QkColorRole iconRole() const { return _iconRole; }
  QkSpinner* spinner() const { return _spinner; }

 private:
  QkTextView* _text;
  QkSpinner* _spinner;
  QWidget* _icon;
  Leading _leading = Leading::none;
  char32_t _glyph = gate_glyph::alert;
  QkColorRole _textRole = QkColorRole::textSecondary;
  QkColorRole _iconRole = QkColorRole::textSecondary;
};

// A wrapping plain text in a colour role.
QkTextView* gateText(const QString& text, double size, int weight, QkColorRole role,
                     Qt::Alignment align = Qt::AlignHCenter, QWidget* parent = nullptr);

// A wrapping plain text the user can select and copy, in a colour role.
class GateSelectableText : public QLabel {
  Q_OBJECT
 public:
  GateSelectableText(const QString& text, double size, QkColorRole role, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent*) override;

 private:
  void syncColor();
  QkColorRole _role;
};

// Marks `widget` as a live region and announces its new text.
void gateAnnounce(QWidget* widget, const QString& text);

}  // namespace qk
