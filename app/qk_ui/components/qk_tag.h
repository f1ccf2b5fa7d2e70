#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "qk_ui/components/qk_text_view.h"

namespace qk {

enum class QkTagTone { neutral, accent, warning };
// "QkTagTone." and the member name.
QString qkToString(QkTagTone tone);

struct QkTagSpec {
  QString text;                    // the tag's words
  std::optional<QkRichText> span;  // shown instead of text, which is then the spoken label
  std::optional<char32_t> icon;
  QkTagTone tone = QkTagTone::neutral;
  double height = 22;              // minimum height
  double textSize = 12;
  bool strong = false;             // neutral: textPrimary instead of textSecondary
};

// The kit's small rounded label.
class QkTag : public QWidget {
  Q_OBJECT
 public:
  explicit QkTag(const QkTagSpec& spec, QWidget* parent = nullptr);
  const QkTagSpec& spec() const { return _spec; }
  // New words, icon or tone for the same tag.
  void setSpec(const QkTagSpec& spec);
  QRgb contentColor() const;
  QRgb fillColor() const;
  QRgb borderColor() const;
  // The words drawn (the span's text or the text).
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QkTextStyle style() const;
  QkTagSpec _spec;
};

}  // namespace qk
