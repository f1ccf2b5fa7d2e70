#include "shell/shell_title_row.h"

#include "account/services/account_actions.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <cmath>

#include "account/saved_accounts.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/shell_texts.h"

namespace qk {

namespace {
constexpr char32_t kIconBell = 0xF19C;
constexpr char32_t kIconOpenMenu = 0xF1F5;  // chevron-down
constexpr char32_t kIconMore = 0xF3ED;      // more-horizontal
constexpr char32_t kIconAdd = 0xF56E;       // user-plus
constexpr char32_t kIconAccount = 0xF564;   // user
constexpr char32_t kIconCheck = 0xF1EE;

QColor role(const QWidget* w, QkColorRole r) { return QkStyleContext::color(w, r); }

QkTextView* label(const QString& text, const QkTextStyle& style, QkColorRole r, QWidget* parent,
                  QkTextView::Mode mode = QkTextView::Mode::singleLine) {
  auto* v = new QkTextView(text, style, r, parent);
  v->setMode(mode);
  return v;
}

QkTag* demoTag(const AppLocalizations& l, QWidget* parent) {
  QkTagSpec spec;
  spec.text = l.shellDemoTag();
  spec.height = 18;
  spec.textSize = 11;
  auto* tag = new QkTag(spec, parent);
  tag->setObjectName(QStringLiteral("shell-demo-tag"));
  return tag;
}

// The brand's logo, or the generic mark when there is none or it cannot be read.
class BrandMark : public QWidget {
 public:
  BrandMark(const QString& path, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shell-brand-mark"));
    setFixedSize(22, 22);
    if (!path.isEmpty()) {
      QImageReader reader(path.startsWith(QLatin1Char(':')) || QFileInfo(path).isAbsolute() ? path
                                                                                             : QStringLiteral(":/") + path);
      _image = reader.read();
    }
  }
  bool generic() const { return _image.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_image.isNull()) {
      const QSize s = _image.size().scaled(size(), Qt::KeepAspectRatio);
      p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), _image);
      return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(role(this, QkColorRole::accent));
    p.drawRoundedRect(QRectF(0, 0, 22, 22), 6, 6);
    p.setPen(QPen(role(this, QkColorRole::onAccent), 1.46));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(11, 11), 4.8, 4.8);
  }

 private:
  QImage _image;
};

// A pressable box that calls a function.
class Tap : public QkPressable {
 public:
  Tap(const QString& key, std::function<void()> onTap, QWidget* parent) : QkPressable(parent), _onTap(std::move(onTap)) {
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> paint;

 protected:
  void onTap() override {
    if (_onTap) _onTap();
  }
  bool canTap() const override { return bool(_onTap); }

 private:
  std::function<void()> _onTap;
};

class AccountPill : public Tap {
 public:
  using Tap::Tap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(role(this, QkColorRole::surfaceRaised));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

class Bell : public Tap {
 public:
  Bell(bool open, std::function<void()> onTap, QWidget* parent)
      : Tap(QStringLiteral("shell-bell"), std::move(onTap), parent), _open(open) {
    setFixedSize(28, 28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, QRectF(6, 6, 16, 16), kIconBell, 16,
               role(this, _open ? QkColorRole::accentText : QkColorRole::textSecondary));
  }

 private:
  bool _open;
};

class Badge : public QWidget {
 public:
  Badge(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    setObjectName(QStringLiteral("shell-bell-badge"));
    setAccessibleName(text);
    const QFont f = QkText::current(QkText::num(9.5, {.weight = 600})).font;
    setFixedSize(std::max(14, QFontMetrics(f).horizontalAdvance(text) + 6), 14);
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(role(this, QkColorRole::accent));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    p.setFont(QkText::current(QkText::num(9.5, {.weight = 600})).font);
    p.setPen(role(this, QkColorRole::onAccent));
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
};

class IconBox : public QWidget {
 public:
  IconBox(char32_t glyph, double size, QkColorRole r, QWidget* parent) : QWidget(parent), _glyph(glyph), _size(size), _role(r) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, QRectF(rect()), _glyph, _size, role(this, _role));
  }

 private:
  char32_t _glyph;
  double _size;
  QkColorRole _role;
};

}  // namespace

// ---- the switcher model ----

std::optional<QList<AccountSwitcherEntry>> AccountSwitcher::entriesOf(const SavedAccounts* accounts,
                                                                       int64_t currentId, const AppLocalizations& l) {
  if (!accounts || !accounts->readSucceeded()) return std::nullopt;
  QList<AccountSwitcherEntry> entries;
  const std::optional<int64_t> switching = accounts->switchingTo();
  for (const SavedAccount& a : accounts->accounts()) {
    AccountSwitcherEntry e;
    e.id = a.id;
    e.label = accountLabel(l, a);
    e.login = a.login;
    e.currency = a.currency;
    e.demo = a.kind == AccountKind::demo;
    e.current = a.id == currentId;
    e.removable = a.id >= 1 && !e.current && switching != a.id;
    entries << e;
  }
  return entries;
}

void AccountSwitcher::choose(int64_t value) const {
  if (value == -1) {
    if (addAccount) addAccount();
    return;
  }
  if (value == -2) {
    if (openAccount) openAccount();
    return;
  }
  if (value < -3) {
    if (remove) remove(-value - 3);
    return;
  }
  AccountSwitcherEntry found;
  for (const AccountSwitcherEntry& e : entries) {
    if (e.id == value) found = e;
  }
  if (!found.current && found.id != 0 && switchTo) switchTo(value);
}

QString shellBellLabel(const AppLocalizations& l, int unread) {
  return unread < 1 ? l.shellNotifications() : l.shellNotificationsUnread(unread);
}

QString shellBellBadge(int unread) {
  if (unread <= 0) return {};
  return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

// ---- the switcher menu body ----

double SwitcherMenuBody::estimatedActions(int items, double textScale) {
  return items * std::max(40.0, 18.2 * textScale + 12);
}

SwitcherMenuBody::SwitcherMenuBody(const QList<AccountSwitcherEntry>& entries, double screenHeight,
                                   std::function<void(int64_t)> onValue, QWidget* parent)
    : QWidget(parent), _screenHeight(screenHeight) {
  setObjectName(QStringLiteral("switcher-menu-body"));
  const AppLocalizations& l = shellTexts(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(0);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("switcher-accounts-scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* list = new QWidget(_scroll);
  list->setObjectName(QStringLiteral("switcher-accounts"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (const AccountSwitcherEntry& e : entries) {
    const int64_t id = e.id;
    auto* item = new Tap(QStringLiteral("switcher-account-") + QString::number(id), [onValue, id] { onValue(id); }, list);
    item->setFixedHeight(44);
    item->setAccessibleName(e.label);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(0);
    auto* mark = new QWidget(item);
    mark->setFixedWidth(20);
    if (e.current) {
      auto* m = new QHBoxLayout(mark);
      m->setContentsMargins(0, 0, 0, 0);
      auto* check = new IconBox(kIconCheck, 14, QkColorRole::textPrimary, mark);
      check->setObjectName(QStringLiteral("switcher-current-mark"));
      m->addWidget(check, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(e.label, QkText::ui(13), QkColorRole::textPrimary, item, QkTextView::Mode::elide));
    QStringList second;
    if (e.login && !e.login->isEmpty()) second << *e.login;
    if (e.currency && !e.currency->isEmpty()) second << *e.currency;
    if (!second.isEmpty()) {
      texts->addWidget(label(second.join(QStringLiteral(" · ")), QkText::num(11.5), QkColorRole::textSecondary, item));
    }
    row->addLayout(texts, 1);
    if (e.demo) {
      row->addSpacing(10);
      row->addWidget(demoTag(l, item), 0, Qt::AlignVCenter);
    }
    if (e.removable) {
      auto* more = new QkIconButton(kIconMore, l.shellMoreFor(e.label), item);
      more->setObjectName(QStringLiteral("switcher-menu-") + QString::number(id));
      more->setIconSize(16);
      more->setFixedSize(32, 32);
      more->setOnPressed([onValue, id] { onValue(-(id + 3)); });
      row->addSpacing(4);
      row->addWidget(more, 0, Qt::AlignVCenter);
    }
    rows->addWidget(item);
  }
  rows->addStretch(1);
  _scroll->setWidget(list);
  _scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  column->addWidget(_scroll);

  auto* divider = new QWidget(this);
  divider->setObjectName(QStringLiteral("switcher-divider"));
  divider->setFixedHeight(16);
  column->addWidget(divider);

  _actions = new QWidget(this);
  _actions->setObjectName(QStringLiteral("switcher-actions"));
  _actions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* actions = new QVBoxLayout(_actions);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(0);
  auto action = [&](const QString& key, char32_t icon, const QString& text, std::function<void()> fn) {
    auto* item = new Tap(key, std::move(fn), _actions);
    item->setMinimumHeight(40);
    item->setAccessibleName(text);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(0);
    auto* slot = new QWidget(item);
    slot->setFixedWidth(20);
    auto* s = new QHBoxLayout(slot);
    s->setContentsMargins(0, 0, 0, 0);
    s->addWidget(new IconBox(icon, 14, QkColorRole::textSecondary, slot), 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(slot);
    row->addWidget(label(text, QkText::ui(13), QkColorRole::textPrimary, item), 1);
    actions->addWidget(item);
  };
  action(QStringLiteral("switcher-add-account"), kIconAdd, l.shellAddAccount(), [onValue] { onValue(-1); });
  action(QStringLiteral("switcher-open-account"), kIconAccount, l.shellAccountBare(), [onValue] { onValue(-2); });
  _actionsLayout = actions;
  column->addWidget(_actions);
  _scroll->setMaximumHeight(int(accountsMaxHeight()));
  setFixedWidth(300);
}

double SwitcherMenuBody::accountsMaxHeight() const {
  const double actions = _measured.value_or(estimatedActions(_actionsLayout ? _actionsLayout->count() : 2, 1.0));
  return std::max(0.0, _screenHeight - 80 - actions);
}

bool SwitcherMenuBody::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show || e->type() == QEvent::Resize) {
    QPointer<SwitcherMenuBody> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->_measure();
    });
  }
  return handled;
}

void SwitcherMenuBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), role(this, QkColorRole::overlay));
  // The divider between the accounts and the actions.
  if (_actions) {
    const int y = _actions->geometry().top() - 8;
    p.fillRect(QRect(0, y, width(), 1), role(this, QkColorRole::divider));
  }
}

void SwitcherMenuBody::_measure() {
  if (!_actions || !_actions->isVisible()) return;
  const double h = _actions->height();
  if (_measured && std::abs(*_measured - h) <= 0.5) return;
  _measured = h;
  _scroll->setMaximumHeight(int(accountsMaxHeight()));
  updateGeometry();
}

// ---- the row ----

ShellTitleRow::ShellTitleRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shell-title-row"));
  setFixedHeight(38);
  new QHBoxLayout(this);
}

void ShellTitleRow::setParams(ShellTitleRowParams params) {
  _params = std::move(params);
  _build();
}

void ShellTitleRow::_build() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  clearRebuiltLayout(row);
  for (QWidget* badge : findChildren<QWidget*>(QStringLiteral("shell-bell-badge"), Qt::FindDirectChildrenOnly)) {
    badge->hide();
    badge->setParent(nullptr);
    badge->deleteLater();
  }
  const AppLocalizations& l = shellTexts(this);
  row->setContentsMargins(int(14 + _params.inset), 0, 14, 0);
  row->setSpacing(0);
  row->addWidget(new BrandMark(_params.logoPath, this), 0, Qt::AlignVCenter);
  if (_params.brandName) {
    row->addSpacing(8);
    auto* name = label(*_params.brandName, QkText::ui(13, {.weight = 600}), QkColorRole::textPrimary, this,
                       QkTextView::Mode::elide);
    name->setObjectName(QStringLiteral("shell-brand-name"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1, Qt::AlignVCenter);
  } else {
    row->addStretch(1);
  }
  if (_params.accountId && *_params.accountId != 0) {
    QPointer<ShellTitleRow> self(this);
    auto* pill = new AccountPill(
        QStringLiteral("shell-account"),
        _params.switcher ? std::function<void()>([self] {
          if (self) self->openSwitcher();
        })
                         : std::function<void()>(),
        this);
    pill->setFixedHeight(28);
    if (_params.switcher) pill->setToolTip(l.shellAccounts());
    auto* p = new QHBoxLayout(pill);
    p->setContentsMargins(10, 0, 10, 0);
    p->setSpacing(8);
    if (_params.demo) p->addWidget(demoTag(l, pill), 0, Qt::AlignVCenter);
    if (_params.login) {
      auto* login = label(*_params.login, QkText::num(12.5), QkColorRole::textPrimary, pill);
      login->setObjectName(QStringLiteral("shell-account-login"));
      p->addWidget(login, 0, Qt::AlignVCenter);
    }
    if (_params.currency && !_params.currency->isEmpty()) {
      auto* currency = label(*_params.currency, QkText::ui(12.5), QkColorRole::textSecondary, pill);
      currency->setObjectName(QStringLiteral("shell-account-currency"));
      p->addWidget(currency, 0, Qt::AlignVCenter);
    }
    if (_params.switcher) {
      auto* open = new IconBox(kIconOpenMenu, 14, QkColorRole::textSecondary, pill);
      open->setObjectName(QStringLiteral("shell-account-open-menu"));
      p->addWidget(open, 0, Qt::AlignVCenter);
    }
    row->addWidget(pill, 0, Qt::AlignVCenter);
    row->addSpacing(14);
  }
  auto* icon = new IconBox(shellConnectionIcon(_params.connection.connected), 14, QkColorRole::textSecondary, this);
  icon->setObjectName(_params.connection.connected ? QStringLiteral("shell-connection-on")
                                                   : QStringLiteral("shell-connection-off"));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  row->addSpacing(6);
  auto* connection = label(_params.connection.label, QkText::ui(12), QkColorRole::textSecondary, this);
  connection->setObjectName(QStringLiteral("shell-connection"));
  row->addWidget(connection, 0, Qt::AlignVCenter);
  if (_params.bell) {
    row->addSpacing(8);
    auto* bell = new Bell(_params.bell->open, _params.bell->onToggle, this);
    bell->setToolTip(l.shellNotifications());
    bell->setAccessibleName(shellBellLabel(l, _params.bell->unread));
    row->addWidget(bell, 0, Qt::AlignVCenter);
    const QString badge = shellBellBadge(_params.bell->unread);
    if (!badge.isEmpty()) {
      // A child of the row, so it is not clipped by the bell's box.
      auto* b = new Badge(badge, this);
      QPointer<QWidget> bellGuard(bell);
      QPointer<QWidget> badgeGuard(b);
      auto place = [bellGuard, badgeGuard] {
        if (bellGuard && badgeGuard) {
          badgeGuard->move(bellGuard->geometry().topLeft() + QPoint(14, -2));
          badgeGuard->raise();
        }
      };
      connect(bell, &QObject::destroyed, b, [b] { b->deleteLater(); });
      QTimer::singleShot(0, b, place);
      b->show();
      place();
      _placeBadge = place;
    }
  }
  // Shown now, not on the next turn of the event loop.
  if (isVisible()) {
    for (int i = 0; i < row->count(); ++i) {
      if (QWidget* w = row->itemAt(i)->widget()) w->show();
    }
  }
}

void ShellTitleRow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (_placeBadge) QTimer::singleShot(0, this, _placeBadge);
}

void ShellTitleRow::openSwitcher() {
  if (!_params.switcher || _menu) return;
  const AccountSwitcher switcher = *_params.switcher;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("switcher-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QMenu> guard(menu);
  const QScreen* screen = this->screen();
  const double screenHeight = screen ? screen->availableGeometry().height() : 800;
  auto* body = new SwitcherMenuBody(
      switcher.entries, screenHeight,
      [guard, switcher](int64_t value) {
        if (guard) guard->close();
        switcher.choose(value);
      },
      menu);
  // The menu's own frame in the overlay colours of the theme.
  QPalette palette = menu->palette();
  palette.setColor(QPalette::Window, role(this, QkColorRole::overlay));
  palette.setColor(QPalette::Base, role(this, QkColorRole::overlay));
  menu->setPalette(palette);
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(body);
  menu->addAction(action);
  _menu = menu;
  QWidget* pill = findChild<QWidget*>(QStringLiteral("shell-account"));
  const QPoint at = pill ? pill->mapToGlobal(QPoint(0, pill->height() + 4)) : mapToGlobal(QPoint(0, height()));
  menu->popup(at);
}

void ShellTitleRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), role(this, QkColorRole::surface));
  p.fillRect(QRect(0, height() - 1, width(), 1), role(this, QkColorRole::divider));
}

}  // namespace qk
