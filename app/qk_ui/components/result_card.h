#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_text_view.h"

namespace qk {

class QkButton;
class QkShareRow;
class QkSpinner;

enum class QkResultKind { filled, checking, rejected, unknown };

struct QkResultAction {
  QString label;
  QString key;
  std::function<void()> onPressed;  // empty: a disabled button
  bool primary = false;
};

// Rich text from a sentence with placeholders U+E000 … U+E003: placeholder i
// becomes values[i] in the number style; placeholders without a value stay.
QkRichText numberSpans(const QString& text, const QStringList& values,
                       const std::optional<QkTextStyle>& numberStyle = std::nullopt);

// The outcome of an order just sent: a mark by kind, title, optional body
// and the actions sharing the card's width.
class QkResultCard : public QWidget {
  Q_OBJECT
 public:
  QkResultCard(QkResultKind kind, const QkRichText& title, const QkRichText& body = {},
               const QList<QkResultAction>& actions = {}, QWidget* parent = nullptr);
  QkResultKind kind() const { return _kind; }
  QkSpinner* spinner() const { return _spinner; }
  QkShareRow* actionRow() const { return _row; }
  QkTextView* bodyView() const { return _body; }
  QList<QkButton*> buttons() const { return _buttons; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent*) override;

 private:
  QkResultKind _kind;
  QkSpinner* _spinner = nullptr;
  QkShareRow* _row = nullptr;
  QkTextView* _body = nullptr;
  QList<QkButton*> _buttons;
};

}  // namespace qk
