#pragma once

// The settings view's own building blocks: cards, notes, headings, the
// radio mark, the tappable wrapper with its focus ring, rows and groups,
// and the shared confirmation dialog.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/theme/qk_text.h"

class QVBoxLayout;

namespace qk {

class AppLocalizations;
class QkFocusRing;
class QkIconButton;
class QkTextView;
class AppTip;

// Interface text styles without designated option lists.
QkTextStyle settingsUi(double size, int weight = 400, std::optional<double> height = std::nullopt);

// Lucide glyphs the settings screens draw.
namespace SettingsGlyph {
inline constexpr char32_t account = 0xF564;       // user
inline constexpr char32_t appearance = 0xF41F;    // palette
inline constexpr char32_t trading = 0xF1E1;       // candlestick-chart
inline constexpr char32_t security = 0xF4BF;      // shield
inline constexpr char32_t devices = 0xF4DD;       // smartphone
inline constexpr char32_t apiKeys = 0xF377;       // key-round
inline constexpr char32_t about = 0xF36E;         // info
inline constexpr char32_t logOut = 0xF3B0;        // log-out
inline constexpr char32_t deleteAccount = 0xF572;  // user-x
inline constexpr char32_t chevronRight = 0xF1FB;
inline constexpr char32_t externalLink = 0xF29B;
inline constexpr char32_t oneClick = 0xF5A3;      // zap
inline constexpr char32_t confirm = 0xF3F4;       // mouse-pointer-click
inline constexpr char32_t ticket = 0xF2D3;        // file-text
inline constexpr char32_t notSynced = 0xF236;     // cloud-off
inline constexpr char32_t back = 0xF14F;          // arrow-left
}  // namespace SettingsGlyph

// A child inside the kit's focus ring; taps and Enter or Space run the
// action while enabled and given one.
class SettingsTappable : public QkPressable {
  Q_OBJECT
 public:
  SettingsTappable(QWidget* child, std::function<void()> action, double ringRadius,
                   double ringGap, QWidget* parent = nullptr);
  void setAction(std::function<void()> action);
  void setChecked(std::optional<bool> checked);
  void setTapEnabled(bool enabled);
  void setAccessibleLabel(const QString& label);

  bool active() const { return _enabled && bool(_action); }
  std::optional<bool> checked() const { return _checked; }
  QWidget* child() const { return _child; }
  QkFocusRing* ring() const { return _ring; }

 protected:
  bool canTap() const override { return active(); }
  void onTap() override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void sync();
  QWidget* _child;
  std::function<void()> _action;
  std::optional<bool> _checked;
  bool _enabled = true;
  QkFocusRing* _ring = nullptr;
};

// A rounded surface panel (radius 12) with a divider border.
class SettingsCard : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsCard(QWidget* child = nullptr, QMargins padding = QMargins(16, 14, 16, 14),
                        QWidget* parent = nullptr);
  QVBoxLayout* body() const { return _body; }
  // Selected cards take the selected-card colour and a 1.5 accent border.
  void setSelectedLook(bool selected);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVBoxLayout* _body;
  bool _selected = false;
};

// A short note in a raised box: icon, text in the severity's colour, an
// optional help tip; the last occurrence of `emphasis` is drawn bold.
class SettingsNote : public QWidget {
  Q_OBJECT
 public:
  struct Spec {
    QString text;
    std::optional<QString> tip = std::nullopt;
    QkSeverity severity = QkSeverity::neutral;
    std::optional<QString> emphasis = std::nullopt;
    std::optional<char32_t> icon = std::nullopt;  // none: the About entry's icon
    QString key = {};
  };
  explicit SettingsNote(const Spec& spec, QWidget* parent = nullptr);
  const Spec& spec() const { return _spec; }
  QkTextView* textView() const { return _text; }
  // New words for the same note (no emphasis).
  void setText(const QString& text);
  // New words and tip text for the same note; a note made without a tip
  // stays without one.
  void setTexts(const QString& text, const std::optional<QString>& tip);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Spec _spec;
  QWidget* _icon;
  QkTextView* _text;
  AppTip* _tip = nullptr;
};

// A pane's title (17, bold) with an optional help tip, then 20 of space.
class SettingsPaneHeading : public QWidget {
  Q_OBJECT
 public:
  SettingsPaneHeading(const QString& title, const std::optional<QString>& tip,
                      QWidget* parent = nullptr);
  QkTextView* title() const { return _title; }
  // Another title and tip (none: no tip) for the same heading.
  void setTexts(const QString& title, const std::optional<QString>& tip);

 private:
  QkTextView* _title;
  AppTip* _tip = nullptr;
};

// A group's small title (12, semibold, secondary), padding 10 below.
class SettingsGroupTitle : public QWidget {
  Q_OBJECT
 public:
  SettingsGroupTitle(const QString& text, const std::optional<QString>& tip = std::nullopt,
                     int paddingBelow = 10, QWidget* parent = nullptr);
  QkTextView* title() const { return _title; }

 private:
  QkTextView* _title;
};

// The radio mark of a choice.
class SettingsRadio : public QWidget {
  Q_OBJECT
 public:
  SettingsRadio(bool selected, double size, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _selected;
  double _size;
};

// A row of a list group: icon, label over value, trailing control.
class SettingsRow : public QWidget {
  Q_OBJECT
 public:
  struct Spec {
    QString label;
    std::optional<QString> value;
    std::optional<QString> tip;
    std::optional<char32_t> icon;
    QWidget* trailing = nullptr;
    std::function<void()> action;
    std::optional<bool> checked;
    bool enabled = true;
    int minHeight = 56;
    std::optional<QString> accessibleLabel;
  };
  explicit SettingsRow(const Spec& spec, QWidget* parent = nullptr);
  // The tappable wrapper; none for a passive row.
  SettingsTappable* tappable() const { return _tappable; }
  // The label, value, tip and accessible label of `texts` in place of the
  // current ones (a part the row was made without stays absent).
  void setTexts(const Spec& texts);

 private:
  void syncAccessible();

  Spec _spec;
  SettingsTappable* _tappable = nullptr;
  QkTextView* _label = nullptr;
  QkTextView* _value = nullptr;
  AppTip* _tip = nullptr;
};

// Rows stacked in one rounded panel (radius 14), divider lines between them.
class SettingsListGroup : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsListGroup(const QList<QWidget*>& rows, QWidget* parent = nullptr);
  // Shows the dividers between the rows that show, after rows were hidden or shown.
  void syncDividers();

 protected:
  void paintEvent(QPaintEvent*) override;
};

// An on/off switch; disabled without a change action.
class SettingsSwitch : public QkPressable {
  Q_OBJECT
 public:
  SettingsSwitch(bool value, std::function<void(bool)> onChanged, const QString& label,
                 QWidget* parent = nullptr);
  bool value() const { return _value; }
  void setValue(bool value);
  // None: disabled.
  void setOnChanged(std::function<void(bool)> onChanged);
  QSize sizeHint() const override { return {40, 24}; }

 protected:
  bool canTap() const override { return bool(_onChanged); }
  void onTap() override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  bool _value;
  std::function<void(bool)> _onChanged;
};

// A page of its own: a top bar with Back ("settings-back") and the title,
// then the body in a vertical scroll area. Back runs `onBack`.
class SettingsSubScreen : public QWidget {
  Q_OBJECT
 public:
  SettingsSubScreen(const QString& title, QWidget* body, std::function<void()> onBack, QWidget* parent = nullptr);
  QWidget* body() const { return _body; }
  QkIconButton* backControl() const { return _back; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* _body;
  QkIconButton* _back;
};

// The words of the shared confirmation dialog in one language.
struct SettingsConfirmTexts {
  QString title;
  QString message;
  QString confirmLabel;
  std::optional<QString> tip;
};

// The shared confirmation dialog: true only when closed by the confirm
// button; Cancel, Escape and a click outside answer false. Its words are
// made by `texts` from the catalogue in force, so an open dialog follows a
// language change.
QCoro::Task<bool> showSettingsConfirm(QWidget* context,
                                      std::function<SettingsConfirmTexts(const AppLocalizations&)> texts);

// Waits for a kit route to close; true only when it closed with the value true.
QCoro::Task<bool> routeAnsweredTrue(class QkRoute* route);

}  // namespace qk
