#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/app_tip.h"
#include "qk_ui/theme/qk_color_tokens.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

// One run of a note's text: plain text (never markup) with its own weight
// or colour role where it differs from the line's style.
struct QkNoteRun {
  QString text;
  std::optional<int> weight;
  std::optional<QkColorRole> color;
};
using QkNoteText = QList<QkNoteRun>;

namespace ticket_detail {
class HeaderButton;
class TitleHit;
class TypeChip;

// Wrapping plain text drawn from spans in one style and colour role.
class SpanText : public QWidget {
 public:
  SpanText(QkTextStyle style, QkColorRole role, QWidget* parent = nullptr);
  void setSpan(const QkNoteText& span);
  QString plainText() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Lines the text takes at width w.
  int lineCount(int w) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int lay(int w, QPainter* p) const;
  QkTextStyle _style;
  QkColorRole _role;
  QkNoteText _span;
};
}  // namespace ticket_detail

struct QkTicketHeaderFields {
  QString symbol;
  QString symbolPrefix;               // spoken before the symbol when pressable
  std::function<void()> onSymbolTap;  // makes the title pressable, adds a chevron
  QString closeKey;                   // identifier of the close button
  QString subtitle;
  QString closeLabel;
  QString extraLabel;
  std::function<void()> onExtra;
  std::function<void()> onClose;
};

// The order ticket's panel header: big symbol title over a subtitle, an
// optional extra round button and the filled round close button.
class QkTicketHeader : public QWidget {
  Q_OBJECT
 public:
  explicit QkTicketHeader(QWidget* parent = nullptr);
  void setFields(QkTicketHeaderFields fields);
  const QkTicketHeaderFields& fields() const { return _f; }

  // The pressable title (none unless onSymbolTap is given).
  QWidget* titleButton() const;
  QWidget* extraButton() const;
  QWidget* closeButton() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void layoutChildren();
  double columnHeight() const;
  QRectF titleRect() const;  // the title and chevron, widget coordinates
  QkTicketHeaderFields _f;
  QPointer<ticket_detail::TitleHit> _title;
  // The painted title for assistive technology when it is not pressable.
  QPointer<QWidget> _heading;
  QPointer<ticket_detail::HeaderButton> _extra;
  ticket_detail::HeaderButton* _close;
};

struct QkPreviewValue {
  QString label;
  QString value;  // "—" when there is no value
  QString unit;   // empty: none
};

// The margin preview: label and value rows on a raised, rounded box.
class QkLivePreview : public QWidget {
  Q_OBJECT
 public:
  explicit QkLivePreview(QWidget* parent = nullptr);
  void setValues(QList<QkPreviewValue> values);
  const QList<QkPreviewValue>& values() const { return _values; }
  // Whether row i shows its unit.
  bool unitShown(int i) const;
  double rowHeight() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<QkPreviewValue> _values;
};

struct QkPendingTypeFields {
  QString value;        // the chosen order type
  QString description;  // what that type does
  QString actionLabel;  // spoken before the value
  std::function<void()> onTap;
};

// The pending-order type line: the type chip, its description and a tip.
class QkPendingType : public QWidget {
  Q_OBJECT
 public:
  explicit QkPendingType(QWidget* parent = nullptr);
  void setFields(QkPendingTypeFields fields);
  // The help tip after the description; none removes it.
  void setTip(std::optional<AppTipSpec> tip);
  AppTip* tip() const { return _tip; }
  QWidget* chip() const;
  ticket_detail::SpanText* description() const { return _description; }

 private:
  QkPendingTypeFields _f;
  ticket_detail::TypeChip* _chip;
  ticket_detail::SpanText* _description;
  QPointer<AppTip> _tip;
};

// Distance to a stop-loss or take-profit level and the money at it.
class QkSlTpResult : public QWidget {
  Q_OBJECT
 public:
  explicit QkSlTpResult(QWidget* parent = nullptr);
  void set(const QString& label, const QString& value, bool gain);
  bool gain() const { return _gain; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  QString _value;
  bool _gain = false;
};

// A note line: an icon and wrapping secondary text.
class QkNote : public QWidget {
  Q_OBJECT
 public:
  explicit QkNote(QWidget* parent = nullptr);
  void set(const QkNoteText& span, char32_t icon = 0xF10B);
  ticket_detail::SpanText* text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ticket_detail::SpanText* _text;
  char32_t _icon = 0xF10B;
};

// Why the trading buttons are off: optional leading tag, optional icon, text.
class QkReasonLine : public QWidget {
  Q_OBJECT
 public:
  explicit QkReasonLine(QWidget* parent = nullptr);
  // icon 0: none. The line takes `leading` over.
  void set(const QString& text, char32_t icon = 0, QWidget* leading = nullptr);
  ticket_detail::SpanText* text() const { return _text; }
  QWidget* iconBox() const { return _iconBox; }
  QWidget* leading() const { return _leading; }

 private:
  ticket_detail::SpanText* _text;
  QWidget* _iconBox;
  QPointer<QWidget> _leading;
};

}  // namespace qk
