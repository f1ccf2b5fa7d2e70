#pragma once

// The toast body of quick trading: an icon badge, the title and a detail
// line as one text with chosen numbers in the number style, and an optional
// close button.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace qk {

class QkIconButton;
class QkTextView;

struct QuickToastSpec {
  QString title;
  std::optional<QString> detail;
  QStringList titleNumbers;   // parts of the title drawn in the number style
  QStringList detailNumbers;  // the same for the detail
  bool phone = false;
  char32_t icon = 0xF1EE;  // check
  QString key;
  std::function<void()> onDismiss;  // none: no close button
  QString dismissLabel;
};

class QuickToast : public QWidget {
  Q_OBJECT
 public:
  explicit QuickToast(QuickToastSpec spec, QWidget* parent = nullptr);
  const QuickToastSpec& spec() const { return _spec; }
  QString plainText() const;
  QkTextView* textView() const { return _text; }
  QkIconButton* dismissButton() const { return _dismiss; }
  // New words for a toast that stays on a language change.
  void setTexts(const QString& title, const QString& dismissLabel);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void build();
  void applySpans();
  QuickToastSpec _spec;
  QWidget* _badge = nullptr;
  QkTextView* _text = nullptr;
  QkIconButton* _dismiss = nullptr;
};

}  // namespace qk
