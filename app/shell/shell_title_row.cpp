/*
 * Shows the signed-in window's top strip and the account menu that drops from its pill. New
 * parameters replace the stored set whole, and one pass pushes them into widgets that were made
 * once; a language change runs the same pass. The menu is built afresh when opened, from a copy of
 * the switcher, and reports a press as one signed number that the switcher model decodes into add,
 * open, remove or switch. The badge belongs to no layout, so it is moved by hand after updates and
 * resizes.
 */
#include "shell/shell_title_row.h"

#include <algorithm>
#include "l10n/texts_at.h"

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
#include "qk_ui/components/qk_popup.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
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

// Looked up through the widget at paint time, so the painters in this file that use it keep no
// colour of their own.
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
  explicit BrandMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shell-brand-mark"));
    setFixedSize(22, 22);
  }
  // The same path is not read a second time, even when the first read failed. _read tells a mark
  // that has never been given a path from one given an empty path.
  void setPath(const QString& path) {
    if (_read && path == _path) return;
    _read = true;
    _path = path;
    _image = QImage();
    if (!path.isEmpty()) {
      // A path that starts with a colon or is absolute is used as it stands; another one is taken
      // as a resource, so "brand/logo.png" is read from ":/brand/logo.png".
      QImageReader reader(path.startsWith(QLatin1Char(':')) || QFileInfo(path).isAbsolute() ? path
                                                                                             : QStringLiteral(":/") + path);
      // A failed read returns a null image, which paintEvent takes as the sign to draw the generic
      // mark.
      _image = reader.read();
    }
    update();
  }
  bool generic() const { return _image.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_image.isNull()) {
      // Fits the logo inside the square without stretching it: a 44 by 22 image is drawn 22 by 11,
      // with 5 pixels left above it.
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
  QString _path;
  bool _read = false;
};

// A pressable box that calls a function.
class Tap : public QkPressable {
 public:
  Tap(const QString& key, std::function<void()> onTap, QWidget* parent) : QkPressable(parent), _onTap(std::move(onTap)) {
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> paint;
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

 protected:
  void onTap() override {
    if (_onTap) _onTap();
  }
  // An empty function makes the box untappable. _apply relies on this to leave the pill without a
  // press when there is no switcher, and the bell when no alerts are offered.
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
  explicit Bell(QWidget* parent) : Tap(QStringLiteral("shell-bell"), {}, parent) { setFixedSize(28, 28); }
  // Only the icon's colour depends on the flag, so an unchanged value costs no repaint.
  void setOpen(bool open) {
    if (_open == open) return;
    _open = open;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, QRectF(6, 6, 16, 16), kIconBell, 16,
               role(this, _open ? QkColorRole::accentText : QkColorRole::textSecondary));
  }

 private:
  bool _open = false;
};

class Badge : public QWidget {
 public:
  explicit Badge(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("shell-bell-badge")); }
  void setText(const QString& text) {
    if (text == _text && width() >= 14) return;
    _text = text;
    setAccessibleName(text);
    const QFont f = QkText::current(QkText::num(9.5, {.weight = 600})).font;
    // Three pixels of room on either side of the text, but never narrower than the height, so a
    // short number sits in a circle: text 8 wide gives 14, text 18 wide gives 24.
    setFixedSize(std::max(14, QFontMetrics(f).horizontalAdvance(text) + 6), 14);
    update();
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
    // Rounded up, so an icon of fractional size is not cut at the right or bottom edge.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  }
  void setGlyph(char32_t glyph) {
    if (_glyph == glyph) return;
    _glyph = glyph;
    update();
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
  // An account store that was read but holds nothing still gives an empty list; callers can tell
  // that from having no list at all.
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
    // Removal is offered neither for the current account nor for the one being switched to; with
    // no switch under way the optional is empty and differs from any id. Ids below 1 are left out
    // because the menu sends -(id + 3): id 1 becomes -4, the first value choose reads as a
    // removal, while id 0 would become -3 and do nothing.
    e.removable = a.id >= 1 && !e.current && switching != a.id;
    entries << e;
  }
  return entries;
}

// One number carries four kinds of choice, so the reserved values are tested before the value is
// looked up as an account id. A callback that was not set makes its choice do nothing.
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
    // Undoes the encoding of the row's menu button: -8 gives 8 - 3, which is account 5.
    if (remove) remove(-value - 3);
    return;
  }
  // A value that matches no entry leaves this default with id 0, and the test below then ignores
  // it, so only an account the menu listed can be switched to.
  AccountSwitcherEntry found;
  for (const AccountSwitcherEntry& e : entries) {
    if (e.id == value) found = e;
  }
  if (!found.current && found.id != 0 && switchTo) switchTo(value);
}

// Zero and negative counts both give the plain label without a number.
QString shellBellLabel(const AppLocalizations& l, int unread) {
  return unread < 1 ? l.shellNotifications() : l.shellNotificationsUnread(unread);
}

QString shellBellBadge(int unread) {
  if (unread <= 0) return {};
  // Keeps the badge to three characters at most: 99 is shown as it is, 100 and above as "99+".
  return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

// ---- the switcher menu body ----

double SwitcherMenuBody::estimatedActions(int items, double textScale) {
  // An action is at least 40 high and grows with the text once the scale passes about 1.54. Two
  // actions give 80 at scale 1, and 2 × 48.4 = 96.8 at scale 2.
  return items * std::max(40.0, 18.2 * textScale + 12);
}

// Builds the whole menu once from the entries. The body neither closes the menu nor acts on a
// choice; it only passes a number to onValue, of which the buttons hold their own copies.
SwitcherMenuBody::SwitcherMenuBody(const QList<AccountSwitcherEntry>& entries, double screenHeight,
                                   std::function<void(int64_t)> onValue, QWidget* parent)
    : QWidget(parent), _screenHeight(screenHeight) {
  setObjectName(QStringLiteral("switcher-menu-body"));
  const AppLocalizations& l = textsAt(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(0);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("switcher-accounts-scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar's room is kept even for a short list, so the rows have the same width whether or not
  // the accounts overflow.
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* list = new QWidget(_scroll);
  list->setObjectName(QStringLiteral("switcher-accounts"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (const AccountSwitcherEntry& e : entries) {
    // Copied out because the press comes long after this loop, when the entry it refers to may be
    // gone.
    const int64_t id = e.id;
    auto* item = new Tap(QStringLiteral("switcher-account-") + QString::number(id), [onValue, id] { onValue(id); }, list);
    item->setFixedHeight(44);
    item->setAccessibleName(e.label);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(0);
    auto* mark = new QWidget(item);
    // Present in every row, with or without the check mark, so the labels start at the same place.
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
    // The second line holds whichever of login and currency are known, such as "1234 · EUR". With
    // one missing there is no separator, and with both missing the line is not made.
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
      // Sends the removal as a number below -3, so that it cannot be mistaken for the add and open
      // actions: account 5 is sent as -8. This must stay the inverse of the decoding in
      // AccountSwitcher::choose.
      more->setOnPressed([onValue, id] { onValue(-(id + 3)); });
      row->addSpacing(4);
      row->addWidget(more, 0, Qt::AlignVCenter);
    }
    rows->addWidget(item);
  }
  // Takes up spare height, so a short list stays at the top.
  rows->addStretch(1);
  _scroll->setWidget(list);
  // Must follow setWidget, which turns the list's background filling on. With both fills off, the
  // overlay colour painted by this body shows behind the rows.
  _scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  column->addWidget(_scroll);

  auto* divider = new QWidget(this);
  divider->setObjectName(QStringLiteral("switcher-divider"));
  // Only holds the gap open; the line itself is drawn in paintEvent, 8 pixels above the actions
  // and so in the middle of these 16.
  divider->setFixedHeight(16);
  column->addWidget(divider);

  _actions = new QWidget(this);
  _actions->setObjectName(QStringLiteral("switcher-actions"));
  // The actions keep their own height, so when the room is short it is the scrolling list that
  // shrinks.
  _actions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* actions = new QVBoxLayout(_actions);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(0);
  // Captures by reference, which holds only because it is called within this constructor. It needs
  // _actions and its layout to exist already.
  auto action = [&](const QString& key, char32_t icon, const QString& text, std::function<void()> fn) {
    auto* item = new Tap(key, std::move(fn), _actions);
    // The same 40 that estimatedActions takes as its least height for an action.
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
  // Set after both actions were added and before the limit below is worked out, since
  // accountsMaxHeight counts the layout's items for its first estimate.
  _actionsLayout = actions;
  column->addWidget(_actions);
  // A first limit from the estimate, as nothing has been laid out yet; _measure replaces it when
  // the real height is known.
  _scroll->setMaximumHeight(int(accountsMaxHeight()));
  setFixedWidth(300);
}

double SwitcherMenuBody::accountsMaxHeight() const {
  // The measured height wins once there is one; until then the estimate at text scale 1 stands in.
  const double actions = _measured.value_or(estimatedActions(_actionsLayout ? _actionsLayout->count() : 2, 1.0));
  // On a screen 900 high with actions of 80, the list may take 900 - 80 - 80 = 740. The floor of
  // zero keeps a very low screen from giving a negative maximum height.
  return std::max(0.0, _screenHeight - 80 - actions);
}

bool SwitcherMenuBody::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show || e->type() == QEvent::Resize) {
    // Waits for the event loop, so that the layout pass under way can finish before the height is
    // read. With this body as the timer's context, the call is dropped if the menu is deleted
    // first.
    QTimer::singleShot(0, this, [this] { _measure(); });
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

// Swaps the estimated height of the actions for the real one. Hidden actions are not measured, so
// the estimate stays in force until the menu shows.
void SwitcherMenuBody::_measure() {
  if (!_actions || !_actions->isVisible()) return;
  const double h = _actions->height();
  // Ends the cycle: changing the limit below causes another layout request, which calls this
  // again, and the unchanged height then returns here.
  if (_measured && std::abs(*_measured - h) <= 0.5) return;
  _measured = h;
  _scroll->setMaximumHeight(int(accountsMaxHeight()));
  updateGeometry();
}

// ---- the row ----

// Made once; new parameters update the same widgets, so a press on the pill
// or the bell survives a change of the unread count or the connection.
ShellTitleRow::ShellTitleRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shell-title-row"));
  setFixedHeight(38);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(0);
  auto* mark = new BrandMark(this);
  _brandMark = mark;
  row->addWidget(mark, 0, Qt::AlignVCenter);
  _nameBox = new QWidget(this);
  // An ignored width means that a long brand name never widens the row; the name is cut short with
  // an ellipsis instead.
  _nameBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* nb = new QHBoxLayout(_nameBox);
  nb->setContentsMargins(8, 0, 0, 0);
  _brandName = label(QString(), QkText::ui(13, {.weight = 600}), QkColorRole::textPrimary, _nameBox,
                     QkTextView::Mode::elide);
  _brandName->setObjectName(QStringLiteral("shell-brand-name"));
  _brandName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  nb->addWidget(_brandName, 1, Qt::AlignVCenter);
  row->addWidget(_nameBox, 1);
  // Stands in for the name box when there is no brand name. _apply shows exactly one of the two,
  // and that one takes the free width and pushes the pill, connection and bell to the right.
  _filler = new QWidget(this);
  _filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(_filler, 1);

  _pillBox = new QWidget(this);
  auto* pb = new QHBoxLayout(_pillBox);
  pb->setContentsMargins(0, 0, 14, 0);
  auto* pill = new AccountPill(QStringLiteral("shell-account"), {}, _pillBox);
  _pill = pill;
  pill->setFixedHeight(28);
  auto* pl = new QHBoxLayout(pill);
  pl->setContentsMargins(10, 0, 10, 0);
  pl->setSpacing(8);
  _demoTag = demoTag(textsAt(this), pill);
  pl->addWidget(_demoTag, 0, Qt::AlignVCenter);
  _login = label(QString(), QkText::num(12.5), QkColorRole::textPrimary, pill);
  _login->setObjectName(QStringLiteral("shell-account-login"));
  pl->addWidget(_login, 0, Qt::AlignVCenter);
  _currency = label(QString(), QkText::ui(12.5), QkColorRole::textSecondary, pill);
  _currency->setObjectName(QStringLiteral("shell-account-currency"));
  pl->addWidget(_currency, 0, Qt::AlignVCenter);
  _openMenu = new IconBox(kIconOpenMenu, 14, QkColorRole::textSecondary, pill);
  _openMenu->setObjectName(QStringLiteral("shell-account-open-menu"));
  pl->addWidget(_openMenu, 0, Qt::AlignVCenter);
  pb->addWidget(pill, 0, Qt::AlignVCenter);
  row->addWidget(_pillBox, 0, Qt::AlignVCenter);

  auto* icon = new IconBox(shellConnectionIcon(false), 14, QkColorRole::textSecondary, this);
  _connectionIcon = icon;
  row->addWidget(icon, 0, Qt::AlignVCenter);
  row->addSpacing(6);
  _connection = label(QString(), QkText::ui(12), QkColorRole::textSecondary, this);
  _connection->setObjectName(QStringLiteral("shell-connection"));
  row->addWidget(_connection, 0, Qt::AlignVCenter);
  _bellBox = new QWidget(this);
  auto* bb = new QHBoxLayout(_bellBox);
  bb->setContentsMargins(8, 0, 0, 0);
  auto* bell = new Bell(_bellBox);
  _bell = bell;
  bb->addWidget(bell, 0, Qt::AlignVCenter);
  row->addWidget(_bellBox, 0, Qt::AlignVCenter);
  // A child of the row, so it is not clipped by the bell's box.
  _badge = new Badge(this);
  _badge->hide();
  // Runs once with default parameters, which hides the pill, the bell and the badge until
  // setParams brings real ones.
  _apply();
  qkFollowTexts(this, [this] { _apply(); });
}

// Replaces the whole set rather than merging it, so a field the caller leaves out goes back to its
// default and its part of the row is hidden or emptied.
void ShellTitleRow::setParams(ShellTitleRowParams params) {
  _params = std::move(params);
  _apply();
}

// Brings all widgets in line with _params and the texts in force. It may run any number of times,
// so each optional part is set in both directions, shown and hidden.
void ShellTitleRow::_apply() {
  const AppLocalizations& l = textsAt(this);
  // The inset widens only the left margin: an inset of 70 starts the brand mark at 84.
  static_cast<QHBoxLayout*>(layout())->setContentsMargins(int(14 + _params.inset), 0, 14, 0);
  static_cast<BrandMark*>(_brandMark)->setPath(_params.logoPath);
  _brandName->setText(_params.brandName.value_or(QString()));
  _nameBox->setVisible(_params.brandName.has_value());
  _filler->setVisible(!_params.brandName.has_value());

  // An account id of 0 counts as no account, as it does in AccountSwitcher::choose.
  const bool hasAccount = _params.accountId && *_params.accountId != 0;
  auto* pill = static_cast<AccountPill*>(_pill);
  // Without a switcher the pill only displays the account: it gets an empty function, an arrow
  // cursor and no tooltip.
  pill->setOnTap(_params.switcher ? std::function<void()>(_life.guard([this] { openSwitcher(); }))
                                  : std::function<void()>());
  pill->setCursor(_params.switcher ? Qt::PointingHandCursor : Qt::ArrowCursor);
  pill->setToolTip(_params.switcher ? l.shellAccounts() : QString());
  auto* tag = static_cast<QkTag*>(_demoTag);
  // The tag's spec is rebuilt only when its word has changed, as after a language change, and not
  // on each update of the row.
  if (tag->spec().text != l.shellDemoTag()) {
    QkTagSpec spec = tag->spec();
    spec.text = l.shellDemoTag();
    tag->setSpec(spec);
  }
  _demoTag->setVisible(_params.demo);
  _login->setText(_params.login.value_or(QString()));
  _login->setVisible(_params.login.has_value());
  _currency->setText(_params.currency.value_or(QString()));
  // An empty currency is treated like a missing one, whereas a login that is present but empty
  // keeps its place in the pill.
  _currency->setVisible(_params.currency && !_params.currency->isEmpty());
  _openMenu->setVisible(_params.switcher.has_value());
  _pillBox->setVisible(hasAccount);
  // The pill reads as the menu it opens, then the words it shows.
  QStringList words;
  if (_params.demo) words << l.shellDemoTag();
  if (_params.login) words << *_params.login;
  if (_params.currency && !_params.currency->isEmpty()) words << *_params.currency;
  pill->setAccessibleName(_params.switcher ? l.shellAccounts() : words.join(QLatin1Char(' ')));
  // With a switcher the words go into the description; without one they are the name itself, and
  // the description is cleared so that none is left from before.
  pill->setAccessibleDescription(_params.switcher ? words.join(QLatin1Char(' ')) : QString());

  static_cast<IconBox*>(_connectionIcon)->setGlyph(shellConnectionIcon(_params.connection.connected));
  // The object name follows the state, so a lookup by either name finds the icon only while that
  // state holds.
  _connectionIcon->setObjectName(_params.connection.connected ? QStringLiteral("shell-connection-on")
                                                              : QStringLiteral("shell-connection-off"));
  _connection->setText(_params.connection.label);

  auto* bell = static_cast<Bell*>(_bell);
  auto* badge = static_cast<Badge*>(_badge);
  if (_params.bell) {
    bell->setOpen(_params.bell->open);
    // Reads _params when the bell is pressed, not when this was set, so the newest toggle is
    // called.
    bell->setOnTap(_life.guard([this] {
      if (_params.bell && _params.bell->onToggle) {
        // A copy: the toggle may hand this row new parameters.
        const std::function<void()> toggle = _params.bell->onToggle;
        toggle();
      }
    }));
    bell->setToolTip(l.shellNotifications());
    bell->setAccessibleName(shellBellLabel(l, _params.bell->unread));
  } else {
    bell->setOnTap({});
  }
  _bellBox->setVisible(_params.bell.has_value());
  const QString badgeText = _params.bell ? shellBellBadge(_params.bell->unread) : QString();
  // When there is nothing to show, the badge is hidden but keeps its last text.
  if (!badgeText.isEmpty()) badge->setText(badgeText);
  badge->setVisible(!badgeText.isEmpty());
  _placeBadge();
  // The badge follows the bell once the row is laid out anew.
  QTimer::singleShot(0, this, [this] { _placeBadge(); });
}

void ShellTitleRow::_placeBadge() {
  // Asks whether the badge would show within this row, so it is placed correctly even before the
  // window itself appears.
  if (!_badge->isVisibleTo(this)) return;
  // Starts at the middle of the 28-wide bell and 2 pixels above it: a bell at (900, 5) puts the
  // badge at (914, 3).
  _badge->move(_bell->mapTo(this, QPoint(0, 0)) + QPoint(14, -2));
  _badge->raise();
}

void ShellTitleRow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A new width moves the bell, and no layout carries the badge along with it.
  QTimer::singleShot(0, this, [this] { _placeBadge(); });
}

namespace {
// The account switcher's pop-up card.
class SwitcherCard : public QWidget {
 public:
  explicit SwitcherCard(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("switcher-card")); }

 protected:
  void paintEvent(QPaintEvent*) override { qkPaintPanel(this, rect()); }
};
}  // namespace

// Does nothing while a menu is open. The menu deletes itself on closing, which empties the _menu
// pointer and lets the next press open a new one.
void ShellTitleRow::openSwitcher() {
  if (!_params.switcher || _menu) return;
  // A copy, so that the open menu keeps acting on the accounts it lists even if setParams replaces
  // the switcher meanwhile.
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
        // Closing comes first, so the menu is out of the way when the action runs. The deletion it
        // brings is deferred, so this function and its copy of the switcher are still there for
        // the call below.
        if (guard) guard->close();
        switcher.choose(value);
      },
      menu);
  // The menu window is bare; its card (radius 12, divider border, overlay
  // colour) is drawn around the body.
  menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  // Lets whatever lies behind the window show outside the card's rounded corners.
  menu->setAttribute(Qt::WA_TranslucentBackground);
  qkRoundPopupWindow(menu);
  menu->setStyleSheet(QStringLiteral("QMenu{background:transparent;border:none;margin:0;padding:0;}"));
  auto* card = new SwitcherCard(menu);
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(1, 6, 1, 6);
  // The body was made with the menu as parent, which it used to find its texts; from here on the
  // card holds it.
  body->setParent(card);
  cardLayout->addWidget(body);
  auto* action = new QWidgetAction(menu);
  // The action takes ownership of the card, and the menu owns the action, so deleting the menu
  // frees them all.
  action->setDefaultWidget(card);
  menu->addAction(action);
  _menu = menu;
  QWidget* pill = findChild<QWidget*>(QStringLiteral("shell-account"));
  QPoint at = pill ? pill->mapToGlobal(QPoint(0, pill->height() + 4)) : mapToGlobal(QPoint(0, height()));
  // The pill sits at the row's right end: a card as wide as the menu would
  // run past the window's edge, so it moves left until it lies inside.
  const QWidget* frame = window();
  const QRect inside(frame->mapToGlobal(QPoint(0, 0)), frame->size());
  // Taken from the size hint because the menu has not been shown and has no final width yet.
  const int width = menu->sizeHint().width();
  // With a window from 100 to 1100 and a menu 300 wide, a pill at 950 gives 800. If the window is
  // narrower than the menu, the outer bound wins and the menu starts at the window's left edge.
  at.setX(std::max(inside.left(), std::min(at.x(), inside.left() + inside.width() - width)));
  // Returns at once instead of waiting for a choice, which arrives later through the function
  // given to the body.
  menu->popup(at);
}

void ShellTitleRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), role(this, QkColorRole::surface));
  // The bottom pixel of the row's own height, so the divider adds nothing to the layout.
  p.fillRect(QRect(0, height() - 1, width(), 1), role(this, QkColorRole::divider));
}

}  // namespace qk
