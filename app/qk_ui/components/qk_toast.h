#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_text_view.h"

class QLabel;

namespace qk {

class QkButton;
class QkIconButton;
class QkSpinner;

enum class QkToastKind { success, rejected, waiting, progress };
enum class QkBannerTone { neutral, warning, danger };
QString qkToString(QkToastKind kind);
QString qkToString(QkBannerTone tone);

struct QkToastSpec {
  QkToastKind kind = QkToastKind::success;
  QkRichText message;
  std::optional<char32_t> icon;  // replaces the kind's icon (not for progress)
  QString actionKey;
  QString dismissKey;
  QString actionLabel;
  std::function<void()> onAction;
  QString dismissLabel;  // empty: no dismiss button
  std::function<void()> onDismiss;
};

// A floating card for the outcome of an action; its owner places, times and
// removes it.
class QkToast : public QWidget {
  Q_OBJECT
 public:
  explicit QkToast(const QkToastSpec& spec, QWidget* parent = nullptr);
  QkButton* actionButton() const { return _action; }
  QkIconButton* dismissButton() const { return _dismiss; }
  QkSpinner* spinner() const { return _spinner; }
  std::optional<char32_t> markGlyph() const { return _glyph; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent*) override;

 private:
  QkButton* _action = nullptr;
  QkIconButton* _dismiss = nullptr;
  QkSpinner* _spinner = nullptr;
  std::optional<char32_t> _glyph;
};

struct QkBannerSpec {
  QkRichText title;
  QkRichText body;  // empty: none
  std::optional<char32_t> icon;
  bool busy = false;
  QkBannerTone tone = QkBannerTone::neutral;
  QList<QWidget*> actions;  // taken over by the banner; any widget, usually kit buttons
  bool inlineActions = false;
  bool selectable = false;  // the text can be selected and copied
};

// A block across the top of a screen or panel.
class QkBanner : public QWidget {
  Q_OBJECT
 public:
  explicit QkBanner(const QkBannerSpec& spec, QWidget* parent = nullptr);
  // The painted text; none for a selectable banner, whose text is selectableText().
  QkTextView* textView() const { return _text; }
  QLabel* selectableText() const { return _selectable; }
  const QkBannerSpec& spec() const { return _spec; }
  // The title and body as one plain text, joined as shown.
  QString plainText() const;
  // New title and body in place; the mark and the actions stay.
  void setText(const QkRichText& title, const QkRichText& body);
  // Another tone for the same banner: its mark, fill and border follow.
  void setTone(QkBannerTone tone);
  // The title and body joiner for this banner's language.
  static QString gap(const QWidget* place, const QString& plainTitle);
  QRgb toneColor() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent*) override;

 private:
  void buildText();
  QkBannerSpec _spec;
  QkRichText _shown;
  QkTextView* _text = nullptr;
  QLabel* _selectable = nullptr;
  QWidget* _mark = nullptr;
};

}  // namespace qk
