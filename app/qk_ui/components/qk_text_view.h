#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <optional>

#include "qk_ui/theme/qk_color_tokens.h"
#include "qk_ui/theme/qk_text.h"

class QTextLayout;

namespace qk {

// One run of a rich text. Runs are plain text: nothing in them is parsed.
struct QkSpan {
  QString text;
  std::optional<QkTextStyle> style;  // none: the view's base style
  std::optional<QkColorRole> role;   // colour role, read at paint time
  std::optional<QRgb> color;         // a fixed colour; wins over role
};
using QkRichText = QList<QkSpan>;

inline QkRichText qkPlainSpans(const QString& text) { return {QkSpan{text, {}, {}, {}}}; }
QString qkPlainText(const QkRichText& spans);

// Paints a plain or multi-run text in the theme's colours: wrapping (height
// for width), on one line, or on one line ending in an ellipsis.
class QkTextView : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { wrap, singleLine, elide };

  explicit QkTextView(QWidget* parent = nullptr);
  QkTextView(const QString& text, const QkTextStyle& style, QkColorRole role,
             QWidget* parent = nullptr);

  void setText(const QString& text);
  void setSpans(const QkRichText& spans);
  const QkRichText& spans() const { return _spans; }
  QString plainText() const { return qkPlainText(_spans); }
  void setBaseStyle(const QkTextStyle& style);
  const QkTextStyle& baseStyle() const { return _style; }
  void setColorRole(QkColorRole role);
  void setColor(std::optional<QRgb> color);
  void setAlignment(Qt::Alignment align);
  void setMode(Mode mode);
  Mode mode() const { return _mode; }

  // Width of the text on one line, and its height when wrapped in `width`.
  double naturalWidth() const;
  double heightFor(double width) const;
  double lineHeight() const;
  // Number of lines when wrapped in `width`.
  int lineCountFor(double width) const;
  // Top of the first line's baseline from the top of the view.
  double firstBaseline() const;

  bool hasHeightForWidth() const override { return _mode == Mode::wrap; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent*) override;

 private:
  struct Laid;
  void build(QTextLayout& layout, const QkColorTokens* tokens) const;
  double layoutLines(QTextLayout& layout, double width, bool wrap, double* widest) const;
  void changed();

  QkRichText _spans;
  QkTextStyle _style;
  QkColorRole _role = QkColorRole::textPrimary;
  std::optional<QRgb> _color;
  Qt::Alignment _align = Qt::AlignLeft;
  Mode _mode = Mode::wrap;
};

}  // namespace qk
