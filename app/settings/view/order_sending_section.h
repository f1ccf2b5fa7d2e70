#pragma once

// The Trading pane's content: the three order-sending style cards, the
// large-order guard shown while one click is in force, the actions that
// always ask, and the phone's own choice. Every change goes to the gateway
// through the settings controller.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "settings/order_style.h"
#include "settings/settings_save.h"
#include "qk_ui/components/qk_lifetime.h"

class QLineEdit;
class QGraphicsOpacityEffect;

namespace qk {

class SettingsController;
class SettingsNote;
class QkTextView;
class StyleCard;
class GuardField;

// What a style is called: the card title, also used by the phone note.
QString orderStyleName(const QWidget* place, OrderStyle style);
// The sentence for a failed write.
QString settingsSaveSentence(const QWidget* place, SettingsSave outcome);

class OrderSendingSection : public QWidget {
  Q_OBJECT
 public:
  explicit OrderSendingSection(SettingsController& controller, QWidget* parent = nullptr);
  // Leaving the pane writes a valid guard that differs from the stored one.
  ~OrderSendingSection() override;

  // Listens to another controller and shows its stored guard.
  void setController(SettingsController& controller);

  StyleCard* card(OrderStyle style) const;
  QLineEdit* guardEdit() const;
  std::optional<QString> guardError() const { return _guardError; }
  std::optional<SettingsSave> lastFailure() const { return _lastFailure; }
  bool saving() const { return _savingStyle.has_value() || _guardSaving; }

  // A tap on a card; also what keyboard activation runs.
  void pick(OrderStyle style);
  // Commits the guard text (focus loss and submit both do this).
  void commitGuard();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct OrderSendingTasks;
  void listen();
  void sync();
  void showStoredGuard();
  void setFailure(std::optional<SettingsSave> failure);

  QPointer<SettingsController> _controller;
  QMetaObject::Connection _listening;
  std::optional<OrderStyle> _savingStyle;
  bool _guardSaving = false;
  std::optional<SettingsSave> _lastFailure;
  std::optional<QString> _guardError;
  QString _guardTextAtSave;

  StyleCard* _cards[3] = {nullptr, nullptr, nullptr};
  QWidget* _failureBox = nullptr;
  SettingsNote* _failureNote = nullptr;
  QWidget* _largeOrders = nullptr;
  GuardField* _guard = nullptr;
  QkTextView* _guardMessage = nullptr;
  QWidget* _notAllowed = nullptr;
  QkTextView* _phoneNote = nullptr;
  QkTextView* _savingLine = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

// One order-style card.
class StyleCard : public QWidget {
  Q_OBJECT
 public:
  StyleCard(OrderStyle style, std::function<void()> onTap, QWidget* parent);
  void setState(bool selected, bool disabled, bool saving);
  OrderStyle style() const { return _style; }
  bool selected() const { return _selected; }
  bool disabled() const { return _disabled; }
  bool savingShown() const;
  QString description() const;
  class SettingsTappable* tappable() const { return _tap; }

 private:
  OrderStyle _style;
  bool _selected = false;
  bool _disabled = false;
  class SettingsTappable* _tap;
  class SettingsCard* _card;
  class SettingsRadio* _radio;
  class QkSpinner* _spinner;
  QkTextView* _description;
  QWidget* _tip = nullptr;
  QGraphicsOpacityEffect* _fade;
};

// The confirm-above field: a framed line edit with the unit after it.
class GuardField : public QWidget {
  Q_OBJECT
 public:
  explicit GuardField(QWidget* parent);
  QLineEdit* edit() const { return _edit; }
  void setErrorShown(bool shown);
  bool errorShown() const { return _error; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* _edit;
  QkTextView* _unit;
  bool _error = false;
};

}  // namespace qk
