#pragma once

// The words and small parts around a position close: the close button's
// label, the sentences of amount errors and of a position that closed by
// itself, the reason box under the amount with its "Use" buttons, the
// percentage chips, the preview of what closes and what stays open, and the
// close toasts.

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/connection/price_delay.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/components/qk_text_view.h"
#include "trade/confirm/close_amount.h"

namespace qk {

class AppLocalizations;
class Clock;

QString closeGoLabel(const AppLocalizations& l10n, const CloseChoice& choice);
QString closeErrorSentence(const AppLocalizations& l10n, const CloseError& error, const CloseAmount& amount,
                           const QString& symbol);
QString closeGoneSentence(const AppLocalizations& l10n, v0::CloseReason reason, bool staff);

struct CloseMark {
  QString text;
  QkTextStyle style;
  std::optional<QkColorRole> role;
};
// Marks the given parts of `text`, each searched from the end of the last
// one found; a mark that does not occur is skipped.
QkRichText closeMarkedSpans(const QString& text, const QkTextStyle& base, const QList<CloseMark>& marks);

struct CloseMetrics {
  double chipHeight = 28;
  double chipRadius = 7;
  double chipLabelSize = 12;
  double chipAmountSize = 10.5;
  double chipGap = 6;
  double chipsTop = 8;
  double previewSize = 12.5;
  double previewTop = 10;
  double reasonSize = 12;
  double reasonIconSize = 14;
  QMargins reasonPadding{8, 6, 8, 6};
  double useHeight = 28;
  double useSize = 12;
  bool stacked = false;
};

enum class CloseReasonTone { plain, warning };

// A button under a reason that offers a corrected amount.
struct CloseUse {
  QString key;
  QString label;
  std::function<void()> onTap;
};

// One reason box as data: its element key, text, tone and buttons.
struct CloseReason {
  QString key;
  QString text;
  CloseReasonTone tone = CloseReasonTone::plain;
  QList<CloseUse> uses;
};

class CloseUseButton;

// Made once per key; a new `CloseReason` updates its text, tone and buttons
// in place.
class CloseReasonBox : public QWidget {
  Q_OBJECT
 public:
  CloseReasonBox(char32_t icon, const CloseReason& reason, const CloseMetrics& metrics, QWidget* parent = nullptr);
  void set(const CloseReason& reason);
  CloseReasonTone tone() const { return _tone; }
  QString text() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CloseReasonTone _tone;
  char32_t _icon;
  CloseMetrics _metrics;
  QkTextView* _text = nullptr;
  QWidget* _usesRow = nullptr;
  QList<CloseUseButton*> _uses;
};

class CloseUseButton : public QWidget {
  Q_OBJECT
 public:
  CloseUseButton(const QString& label, const CloseMetrics& metrics, std::function<void()> onTap,
                 QWidget* parent = nullptr);
  void set(const QString& label, std::function<void()> onTap);
  QString label() const { return _label; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _label;
  CloseMetrics _metrics;
  std::function<void()> _onTap;
};

// Empty, or one reason: the too-small line, or the typed amount's error
// with the buttons that offer a corrected amount.
QList<CloseReason> closeAmountReasons(const AppLocalizations& l10n, const CloseChoice& choice,
                                      std::function<void(int64_t)> onUse, const QString& symbol);

class CloseChip : public QWidget {
  Q_OBJECT
 public:
  CloseChip(const QString& label, const QString& amountText, bool selected, const CloseMetrics& metrics,
            std::function<void()> onTap, QWidget* parent = nullptr);
  bool isSelected() const { return _selected; }
  bool isTappable() const { return bool(_onTap); }
  void set(const QString& label, const QString& amountText, bool selected, std::function<void()> onTap);
  QString amountText() const { return _amount; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _label;
  QString _amount;
  bool _selected;
  CloseMetrics _metrics;
  std::function<void()> _onTap;
};

class CloseChips : public QWidget {
  Q_OBJECT
 public:
  CloseChips(const CloseChoice& choice, const CloseMetrics& metrics, std::function<void(int)> onPick, bool enabled,
             QWidget* parent = nullptr);
  CloseChip* chip(int percent) const;
  // Brings the chips to the choice in place.
  void update(const CloseChoice& choice, bool enabled);

 private:
  std::function<void(int)> _onPick;
  QkLifetime _life;
};

class ClosePreview : public QkTextView {
  Q_OBJECT
 public:
  ClosePreview(const CloseChoice& choice, int64_t wholeProfitE8, const QString& currency, bool live,
               const CloseMetrics& metrics, QWidget* parent = nullptr);
  void set(const CloseChoice& choice, int64_t wholeProfitE8, const QString& currency, bool live,
           const CloseMetrics& metrics);
};

struct QuickToastSpec;
// A toast in the window's top layer, 40 above the bottom (the phone: 6 below
// the top), removed after 4 s.
void showTimedToast(QWidget* context, QuickToastSpec spec, bool phone, Clock* clock, bool passThrough);

// The close result toast: "Closed 0.50 EURUSD at 1.08512 · 0.50 still open".
void showCloseToast(QWidget* context, bool phone, const QString& price, const std::optional<QString>& lotsLeft,
                    const QString& symbol, const QString& lots, Clock* clock = nullptr);
void showCloseNotice(QWidget* context, bool notListed, bool phone, const QString& symbol, Clock* clock = nullptr);
void showCloseDelayed(QWidget* context, bool phone, PriceDelayPolicy policy, Clock* clock = nullptr);
void showCloseOffline(QWidget* context, bool phone, Clock* clock = nullptr);

}  // namespace qk
