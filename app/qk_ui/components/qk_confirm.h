#pragma once

#include <QColor>
#include <QList>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

class AppLocalizations;

class QkButton;
class QkRoute;

// One line of a batch confirmation.
struct QkConfirmLine {
  QString symbol;  // the symbol, or "#" and the order id
  QString side;    // lower-cased by the caller; may be empty
  QString volume;  // lots; may be empty
  QString value;   // signed profit or the order price; may be empty
  QRgb valueColor = 0;
};

struct QkConfirmTotal {
  QString label;
  QString value;
  std::optional<QRgb> color;
  QString currency;  // non-empty: the value is drawn as money with this code
};

// The two runs of an amount with its currency code.
QkRichText qkMoneySpans(const QString& value, const QString& currency, double size, QRgb color,
                        int weight);

// An amount followed by its currency code in smaller interface type.
class QkMoney : public QkTextView {
  Q_OBJECT
 public:
  QkMoney(const QString& value, const QString& currency, double size, QRgb color, int weight,
          QWidget* parent = nullptr);
};

// The line list of a batch confirmation.
QWidget* qkConfirmList(const QList<QkConfirmLine>& lines, QWidget* parent = nullptr);
// One total row, normal or small.
QWidget* qkConfirmTotalRow(const QkConfirmTotal& total, bool small, QWidget* parent = nullptr);

struct QkConfirmDialogSpec {
  QString title;
  QList<QkConfirmLine> lines;
  QkConfirmTotal total;
  std::optional<AppTipSpec> tip;
  QString note;
  QString cancelLabel;
  QString confirmLabel;
  QString closeTooltip;
  std::function<void()> onCancel;
  std::function<void()> onConfirm;
  QString cancelKeyHint = QStringLiteral("Esc");
  QString confirmKeyHint = QStringLiteral("Enter");
};

// Desktop confirmation of a batch of trading actions. Escape cancels and
// Enter confirms. The answer is given once: only the first Enter (never a
// key repeat) or press counts, and nothing after the first answer.
class QkConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  explicit QkConfirmDialog(const QkConfirmDialogSpec& spec, QWidget* parent = nullptr);
  bool answered() const { return _answered; }
  QkButton* cancelButton() const { return _cancel; }
  QkButton* confirmButton() const { return _confirm; }
  QSize sizeHint() const override;
  // Live figures in place: the lines' values in their order, then the
  // total's value (colours stay).
  void setFigures(const QStringList& lineValues, const QString& totalValue);

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void answer(bool confirm);
  QkConfirmDialogSpec _spec;
  bool _answered = false;
  QkButton* _cancel = nullptr;
  QkButton* _confirm = nullptr;
};

struct QkConfirmSheetSpec {
  QString title;
  QList<QkConfirmLine> lines;
  QList<QkConfirmTotal> totals;
  QString note;
  std::optional<AppTipSpec> tip;
  QString cancelLabel;
  QString confirmLabel;
  std::function<void()> onCancel;
  std::function<void()> onConfirm;
};

// The narrow-layout form: every total, wide buttons, no key bindings; it
// answers once like the dialog.
class QkConfirmSheet : public QWidget {
  Q_OBJECT
 public:
  explicit QkConfirmSheet(const QkConfirmSheetSpec& spec, QWidget* parent = nullptr);
  bool answered() const { return _answered; }
  QkButton* cancelButton() const { return _cancel; }
  QkButton* confirmButton() const { return _confirm; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void answer(bool confirm);
  QkConfirmSheetSpec _spec;
  bool _answered = false;
  QkButton* _cancel = nullptr;
  QkButton* _confirm = nullptr;
};

struct QkConfirmOptions {
  QString body;
  QString tip;
  QString tipLabel;  // empty: the title
  bool tipLargeTarget = false;
};

// Asks a yes-or-no question in a small dialog. `onResult` gets true only
// when the user pressed Confirm; Cancel, a click outside and Escape give
// false.
QkRoute* showQkConfirm(QWidget* context, const QString& cancelLabel, const QString& confirmLabel,
                       const QString& title, const QkConfirmOptions& options,
                       std::function<void(bool)> onResult);

// The words of a confirmation in one language.
struct QkConfirmTexts {
  QString cancelLabel;
  QString confirmLabel;
  QString title;
  QkConfirmOptions options;
};

// The same, its words made by `texts` from the catalogue in force: an open
// question follows a language change (a part it was opened without, such as
// a body or a tip, stays absent).
QkRoute* showQkConfirm(QWidget* context, std::function<QkConfirmTexts(const AppLocalizations&)> texts,
                       std::function<void(bool)> onResult);

}  // namespace qk
