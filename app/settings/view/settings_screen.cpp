#include "settings/view/settings_screen.h"
#include "l10n/texts_at.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "legal/external_links.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/legal/license_dialog.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "market/price_origin.h"
#include "account/saved_accounts.h"
#include "account/security/change_password_screen.h"
#include "account/services/account_offers.h"
#include "account/services/delete_account_screen.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "settings/api_keys_screen.h"
#include "settings/devices_screen.h"
#include "settings/language_rules.h"
#include "settings/security_screen.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "settings/view/order_sending_section.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr auto kAttributionAddress = "https://db-ip.com";


QString sectionName(SettingsSection s) {
  switch (s) {
    case SettingsSection::appearance: return QStringLiteral("appearance");
    case SettingsSection::trading: return QStringLiteral("trading");
    case SettingsSection::security: return QStringLiteral("security");
    case SettingsSection::devices: return QStringLiteral("devices");
    case SettingsSection::apiKeys: return QStringLiteral("apiKeys");
    case SettingsSection::about: return QStringLiteral("about");
  }
  return {};
}

QColor c(QRgb rgb) { return QColor::fromRgba(rgb); }

// A list entry of the section list.
class NavItem : public QWidget {
 public:
  NavItem(char32_t icon, const QString& label, bool selected, std::function<void()> action,
          const QString& key, QWidget* parent, std::optional<QString> note = std::nullopt)
      : QWidget(parent), _icon(icon), _label(label), _selected(selected), _note(std::move(note)) {
    auto* face = new QWidget;
    face->setMinimumHeight(_note ? 46 : 34);
    _face = face;
    _tap = new SettingsTappable(face, std::move(action), 8, 2, this);
    _tap->setObjectName(key);
    _tap->setAccessibleLabel(_note ? label + QStringLiteral(", ") + *_note : label);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_tap);
    face->installEventFilter(this);
    setObjectName(key + QStringLiteral("-item"));
  }
  bool selected() const { return _selected; }
  const std::optional<QString>& note() const { return _note; }
  SettingsTappable* tappable() const { return _tap; }
  // The item's state after a change, in place.
  void set(bool selected, std::function<void()> action, std::optional<QString> note) {
    _selected = selected;
    _note = std::move(note);
    _face->setMinimumHeight(_note ? 46 : 34);
    _tap->setAction(std::move(action));
    _tap->setAccessibleLabel(_note ? _label + QStringLiteral(", ") + *_note : _label);
    _face->update();
  }
  void setLabel(const QString& label) {
    _label = label;
    _tap->setAccessibleLabel(_note ? _label + QStringLiteral(", ") + *_note : _label);
    _face->update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _face && event->type() == QEvent::Paint) {
      const QkColorTokens& t = QkStyleContext::qk(this);
      QPainter p(_face);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF r = QRectF(_face->rect());
      QPainterPath clip;
      clip.addRoundedRect(r, 8, 8);
      p.setClipPath(clip);
      if (_selected) {
        p.fillRect(r, c(t.selectedRow()));
        p.fillRect(QRectF(0, 0, 2, r.height()), c(t.accentText));
      }
      const QColor fg = c(_selected ? t.textPrimary : t.textSecondary);
      qkDrawIcon(p, QRectF(10, (r.height() - 15) / 2, 15, 15), _icon, 15, fg);
      const QkTextStyle s = settingsUi(13, 500);
      QFontMetricsF fm(s.font);
      const QRectF box = _note ? QRectF(35, 6, r.width() - 45, fm.height()) : QRectF(35, 0, r.width() - 45, r.height());
      p.setFont(s.font);
      p.setPen(fg);
      p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(_label, Qt::ElideRight, box.width()));
      if (_note) {
        const QkTextStyle ns = settingsUi(11.5);
        QFontMetricsF nfm(ns.font);
        const QRectF noteBox(35, box.bottom() + 1, r.width() - 45, nfm.height());
        p.setFont(ns.font);
        p.setPen(c(t.textSecondary));
        p.drawText(noteBox, Qt::AlignVCenter | Qt::AlignLeft, nfm.elidedText(*_note, Qt::ElideRight, noteBox.width()));
      }
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  char32_t _icon;
  QString _label;
  bool _selected;
  std::optional<QString> _note;
  QWidget* _face;
  SettingsTappable* _tap;
};

// The card of one setting: label block on the left and the control on its
// right from 520 of inner width; under 520 the control goes under it.
class DesktopRow : public SettingsCard {
 public:
  DesktopRow(const QString& label, const std::optional<QString>& description, const std::optional<QString>& tip,
             QWidget* control, QWidget* parent)
      : SettingsCard(nullptr, QMargins(16, 14, 16, 14), parent), _control(control) {
    _labels = new QWidget(this);
    auto* v = new QVBoxLayout(_labels);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* title = new QkTextView(label, settingsUi(13, 600), QkColorRole::textPrimary, _labels);
    title->setMode(QkTextView::Mode::singleLine);
    line->addWidget(title);
    if (tip) line->addWidget(new AppTip(label, *tip, _labels));
    line->addStretch(1);
    v->addLayout(line);
    if (description) {
      v->addWidget(new QkTextView(*description, QkText::ui(12.5), QkColorRole::textSecondary, _labels));
    }
    _control->setParent(this);
    // The card lays out its two parts itself.
    delete body();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  bool sideBySide() const { return _inner(width()) >= 520; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return place(w, false); }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }
  QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  static int _inner(int w) { return w - 32; }
  int place(int w, bool apply) const {
    const int inner = _inner(w);
    const QSize cs = _control->sizeHint();
    if (inner >= 520) {
      const int lw = inner - cs.width() - 20;
      const int lh = _labels->hasHeightForWidth() ? _labels->heightForWidth(lw) : _labels->sizeHint().height();
      const int h = std::max(lh, cs.height());
      if (apply) {
        _labels->setGeometry(16, 14 + (h - lh) / 2, lw, lh);
        _control->setGeometry(16 + inner - cs.width(), 14 + (h - cs.height()) / 2, cs.width(), cs.height());
      }
      return h + 28;
    }
    const int lh = _labels->hasHeightForWidth() ? _labels->heightForWidth(inner) : _labels->sizeHint().height();
    const int cw = std::min(cs.width(), inner);
    if (apply) {
      _labels->setGeometry(16, 14, inner, lh);
      _control->setGeometry(16 + inner - cw, 14 + lh + 10, cw, cs.height());
    }
    return lh + 10 + cs.height() + 28;
  }
  QWidget* _control;
  QWidget* _labels;
};

// A label on the left and a value (plain, selectable, or a link) on the right.
QWidget* aboutLine(const QString& label, const QString& value, const QString& key,
                   std::function<void()> onLink, QWidget* parent) {
  auto* card = new SettingsCard(nullptr, QMargins(16, 12, 16, 12), parent);
  auto* row = new QHBoxLayout;
  row->setSpacing(20);
  auto* l = new QkTextView(label, settingsUi(13, 600), QkColorRole::textPrimary, card);
  l->setMode(QkTextView::Mode::singleLine);
  row->addWidget(l);
  row->addStretch(1);
  if (onLink) {
    auto* link = new InlineLink(value, std::move(onLink), 13, 500, card);
    if (!key.isEmpty()) link->setObjectName(key);
    row->addWidget(link);
  } else {
    auto* v = new QLabel(value, card);
    v->setTextFormat(Qt::PlainText);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    v->setFont(QkText::ui(13).font);
    const QkColorTokens& t = QkStyleContext::qk(parent);
    v->setStyleSheet(QStringLiteral("color: %1;").arg(c(t.textPrimary).name()));
    if (!key.isEmpty()) v->setObjectName(key);
    row->addWidget(v);
  }
  card->body()->addLayout(row);
  return card;
}

// A tappable card: label on the left, an icon on the right.
QWidget* tapCard(const QString& label, char32_t icon, const QString& key, std::function<void()> action,
                 QWidget* parent) {
  auto* card = new SettingsCard(nullptr, QMargins(16, 12, 16, 12));
  auto* row = new QHBoxLayout;
  auto* l = new QkTextView(label, settingsUi(13, 600), QkColorRole::textPrimary, card);
  l->setMode(QkTextView::Mode::singleLine);
  row->addWidget(l, 1);
  row->addWidget(new QkTextView(QString::fromUcs4(&icon, 1),
                                QkText::withFamily(QkText::ui(15), QkFonts::iconFamily()),
                                QkColorRole::textSecondary, card));
  card->body()->addLayout(row);
  auto* tap = new SettingsTappable(card, std::move(action), 12, 2, parent);
  tap->setObjectName(key);
  tap->setAccessibleLabel(label);
  return tap;
}

}  // namespace

// The view's waits; each checks that the view still exists when it resumes.
struct SettingsScreenTasks {
  static QCoro::Task<void> theme(QPointer<SettingsScreen> view, QkThemeMode mode) {
    auto writing = view->controller().setTheme(mode);
    const SettingsSave outcome = co_await std::move(writing);
    if (!view) co_return;
    view->_themeOutcome = outcome == SettingsSave::saved ? std::nullopt : std::optional(outcome);
    view->scheduleRebuild(true);
  }
  static QCoro::Task<void> language(QPointer<SettingsScreen> view, AppLanguage language) {
    auto writing = view->controller().setLanguage(language);
    const SettingsSave outcome = co_await std::move(writing);
    if (!view) co_return;
    view->_languageOutcome = outcome == SettingsSave::saved ? std::nullopt : std::optional(outcome);
    view->scheduleRebuild(true);
  }
  static QCoro::Task<void> link(QPointer<SettingsScreen> view, QString link, uint64_t generation) {
    std::function<QCoro::Task<bool>(QString)> opener = view->_inputs.openLink;
    bool opened = false;
    if (opener) {
      auto opening = opener(link);
      opened = co_await std::move(opening);
    } else {
      auto opening = openExternalLink(link);
      opened = co_await std::move(opening);
    }
    if (!view || generation != view->_linkGeneration) co_return;
    if (opened) view->_failedLink.reset();
    else view->_failedLink = addressShownFor(link);
    view->scheduleRebuild(true);
  }
};

struct SettingsScreen::NavParts {
  QkTextView* title = nullptr;
  NavItem* account = nullptr;
  NavItem* deleteAccount = nullptr;
  NavItem* logOut = nullptr;
  QList<std::pair<SettingsSection, NavItem*>> sections;
};

namespace {

QString sectionLabel(const AppLocalizations& l, SettingsSection s) {
  switch (s) {
    case SettingsSection::appearance: return l.settingsAppearance();
    case SettingsSection::trading: return l.settingsTrading();
    case SettingsSection::security: return l.settingsSecurity();
    case SettingsSection::devices: return l.settingsDevices();
    case SettingsSection::apiKeys: return l.settingsApiKeys();
    case SettingsSection::about: return l.settingsAbout();
  }
  return l.settingsAppearance();
}

}  // namespace

SettingsScreen::SettingsScreen(SettingsSection section, SettingsScreenInputs inputs, QWidget* parent)
    : QWidget(parent), _section(section), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("settings-screen"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _nav = new QWidget(this);
  _nav->setObjectName(QStringLiteral("settings-nav"));
  _nav->setFixedWidth(260);
  row->addWidget(_nav);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("settings-pane-scroll"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  row->addWidget(_scroll, 1);

  SettingsController& ctl = controller();
  // The trading and security panes follow the controller themselves and
  // keep their state: only the list is built again for them.
  connect(&ctl, &SettingsController::changed, this, [this] { scheduleRebuild(paneFollowsController()); });
  connect(&ctl.themeController(), &ObservableBase::changed, this, [this] { scheduleRebuild(paneFollowsController()); });
  if (ConnectionScope* scope = ConnectionScope::maybeOf(parent ? parent : this)) {
    connect(&scope->connection().profile(), &ObservableBase::changed, this, [this] { scheduleRebuild(false); });
    connect(&scope->connection().protocolVersion(), &ObservableBase::changed, this, [this] { scheduleRebuild(false); });
  }
  if (SavedAccounts* saved = SavedAccountsScope::maybeOf(parent ? parent : this))
    connect(saved, &SavedAccounts::changed, this, [this] { scheduleRebuild(false); });
  // A language or numbers-font change: the list takes the new texts in
  // place; a pane made from the controller's state is made again.
  qkFollowTexts(this, [this] {
    retextNav();
    if (_section == SettingsSection::trading) {
      // The order-sending section follows by itself; only its heading here.
      const AppLocalizations& l = textsAt(this);
      if (auto* heading = _pane ? _pane->findChild<SettingsPaneHeading*>() : nullptr)
        heading->setTexts(l.settingsTrading(), l.settingsTradingTip());
      return;
    }
    if (!keepsPaneState()) {
      scheduleRebuild(true);
      return;
    }
    scheduleRebuild(false);
    rebuildHeading();
  });
  if (_inputs.symbols) {
    connect(_inputs.symbols, &ObservableBase::changed, this, [this] {
      if (_section == SettingsSection::about) scheduleRebuild(true);
    });
  }
  qkOnThemeChange(this, [this] { update(); });
  // Presses anywhere in the pane (its controls take them, not the pane).
  qApp->installEventFilter(this);
  buildNav();
  rebuildNow();
}

SettingsScreen::~SettingsScreen() = default;

SettingsController& SettingsScreen::controller() const { return SettingsScope::of(const_cast<SettingsScreen*>(this)); }

void SettingsScreen::showEvent(QShowEvent* e) { QWidget::showEvent(e); }

void SettingsScreen::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.fillRect(rect(), c(t.bg));
  p.fillRect(QRect(0, 0, 260, height()), c(t.surface));
  p.fillRect(QRect(259, 0, 1, height()), c(t.divider));
}

void SettingsScreen::showSection(SettingsSection section) {
  if (section == _section) return;
  _section = section;
  _paneDirty = true;
  rebuildNow();
}

void SettingsScreen::scheduleRebuild(bool pane) {
  _paneDirty = _paneDirty || pane;
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  QTimer::singleShot(0, this, [this] { rebuildNow(); });
}

void SettingsScreen::rebuildNow() {
  _rebuildQueued = false;
  rebuildNav();
  if (_pane && _paneDirty && _pressInPane) {
    _paneHeld = true;  // built again once the pointer is released
    return;
  }
  if (_paneDirty || !_pane) rebuildPane();
  _paneDirty = false;
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType() &&
      _scroll->isAncestorOf(static_cast<QWidget*>(watched))) {
    _pressInPane = true;
  } else if (type == QEvent::MouseButtonRelease && _pressInPane) {
    _pressInPane = false;
    if (_paneHeld) {
      // After the release has reached its control.
      _paneHeld = false;
      scheduleRebuild(true);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsScreen::buildNav() {
  const AppLocalizations& l = textsAt(this);
  _navParts = std::make_unique<NavParts>();
  auto* navCol = new QVBoxLayout(_nav);
  navCol->setContentsMargins(16, 20, 16, 20);
  navCol->setSpacing(2);
  _navList = navCol;
  auto* title = new QkTextView(l.settingsTitle(), settingsUi(17, 700), QkColorRole::textPrimary, _nav);
  title->setAccessibleDescription(QStringLiteral("heading"));
  _navParts->title = title;
  _navList->addWidget(title);
  _navList->addSpacing(14);
  auto key = [](const QString& name) { return QStringLiteral("settings-nav-") + name; };
  _navParts->account = new NavItem(SettingsGlyph::account, l.settingsNavAccount(), false, _inputs.onAccount,
                                   key(QStringLiteral("account")), _nav);
  _navList->addWidget(_navParts->account);
  _navParts->deleteAccount = new NavItem(SettingsGlyph::deleteAccount, l.settingsNavDeleteAccount(), false, {},
                                         key(QStringLiteral("delete-account")), _nav);
  _navList->addWidget(_navParts->deleteAccount);
  const struct {
    SettingsSection section;
    char32_t icon;
    QString label;
  } sections[] = {{SettingsSection::appearance, SettingsGlyph::appearance, l.settingsAppearance()},
                  {SettingsSection::trading, SettingsGlyph::trading, l.settingsTrading()},
                  {SettingsSection::security, SettingsGlyph::security, l.settingsSecurity()},
                  {SettingsSection::devices, SettingsGlyph::devices, l.settingsDevices()},
                  {SettingsSection::apiKeys, SettingsGlyph::apiKeys, l.settingsApiKeys()},
                  {SettingsSection::about, SettingsGlyph::about, l.settingsAbout()}};
  for (const auto& s : sections) {
    auto* item = new NavItem(s.icon, s.label, false, {}, key(sectionName(s.section)), _nav);
    _navParts->sections.push_back({s.section, item});
    _navList->addWidget(item);
  }
  _navList->addSpacing(12);
  _navParts->logOut = new NavItem(SettingsGlyph::logOut, l.settingsNavLogOut(), false, _inputs.onLogOut,
                                  key(QStringLiteral("log-out")), _nav);
  _navList->addWidget(_navParts->logOut);
  _navList->addStretch(1);
  rebuildNav();
}

void SettingsScreen::retextNav() {
  if (!_navParts) return;
  const AppLocalizations& l = textsAt(this);
  _navParts->title->setText(l.settingsTitle());
  _navParts->account->setLabel(l.settingsNavAccount());
  _navParts->deleteAccount->setLabel(l.settingsNavDeleteAccount());
  for (const auto& [section, item] : _navParts->sections) item->setLabel(sectionLabel(l, section));
  _navParts->logOut->setLabel(l.settingsNavLogOut());
  rebuildNav();
}

void SettingsScreen::rebuildNav() {
  if (!_navParts) return;
  const AppLocalizations& l = textsAt(this);
  QPointer<SettingsScreen> self(this);
  const std::optional<QString> login = deleteAccountLogin();
  _navParts->deleteAccount->setVisible(bool(login));
  if (login) {
    const QString offered = *login;
    _navParts->deleteAccount->set(false, [self, offered] {
      if (self) DeleteAccountScreen::open(self, offered, self->controller().mfaKnown() == MfaKnown::on);
    }, std::nullopt);
  }
  for (const auto& [section, item] : _navParts->sections) {
    const SettingsSection target = section;
    std::function<void()> action = [this, target] { showSection(target); };
    std::optional<QString> note;
    if (section == SettingsSection::apiKeys) {
      if (apiKeysClosedHere(this)) {
        note = l.apiKeysDesktopLine();
        action = {};
      } else if (apiAccessOff()) {
        note = l.settingsApiKeysOffNote();
      }
    }
    item->set(section == _section, std::move(action), std::move(note));
  }
}

void SettingsScreen::rebuildPane() {
  const AppLocalizations& l = textsAt(this);
  // Built under this view so every part finds the screen's scopes at once.
  auto* page = new QWidget(this);
  page->hide();
  page->setObjectName(QStringLiteral("settings-pane-") + sectionName(_section));
  page->setAutoFillBackground(false);
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(32, 28, 32, 32);
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  outer->addLayout(col, 1);
  outer->addStretch(0);
  auto* content = new QWidget(page);
  content->setMaximumWidth(760);
  auto* cl = new QVBoxLayout(content);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(0);
  switch (_section) {
    case SettingsSection::trading:
      cl->addWidget(new SettingsPaneHeading(l.settingsTrading(), l.settingsTradingTip(), content));
      cl->addWidget(new OrderSendingSection(controller(), content));
      break;
    case SettingsSection::about:
      cl->addWidget(new SettingsPaneHeading(l.settingsAbout(), std::nullopt, content));
      cl->addWidget(aboutPane());
      break;
    case SettingsSection::security:
    case SettingsSection::devices:
    case SettingsSection::apiKeys: {
      _headingHost = new QWidget(content);
      auto* hl = new QVBoxLayout(_headingHost);
      hl->setContentsMargins(0, 0, 0, 0);
      cl->addWidget(_headingHost);
      rebuildHeading();
      QPointer<SettingsScreen> self(this);
      if (_section == SettingsSection::security) {
        cl->addWidget(new SecurityContent(&controller(), [self] {
          if (self) self->openChangePassword();
        }, content));
      } else if (_section == SettingsSection::devices) {
        cl->addWidget(new DevicesContent(content));
      } else {
        cl->addWidget(new ApiKeysContent(controller(), [self] {
          if (self) self->showSection(SettingsSection::security);
        }, {}, content));
      }
      break;
    }
    default:
      cl->addWidget(new SettingsPaneHeading(l.settingsAppearance(), l.settingsAppearanceTip(), content));
      cl->addWidget(appearancePane());
      break;
  }
  col->addWidget(content);
  col->addStretch(1);
  if (!keepsPaneState()) _headingHost = nullptr;
  QWidget* old = _scroll->takeWidget();
  _scroll->setWidget(page);
  page->show();
  _pane = page;
  if (old) {
    old->hide();
    old->deleteLater();
  }
}

bool SettingsScreen::paneFollowsController() const {
  return _section == SettingsSection::appearance || _section == SettingsSection::about;
}

bool SettingsScreen::keepsPaneState() const {
  return _section == SettingsSection::security || _section == SettingsSection::devices ||
         _section == SettingsSection::apiKeys;
}

std::optional<QString> SettingsScreen::deleteAccountLogin() const {
  ConnectionScope* scope = ConnectionScope::maybeOf(this);
  if (!scope) return std::nullopt;
  Connection& c = scope->connection();
  std::optional<QString> login;
  if (SavedAccounts* saved = SavedAccountsScope::maybeOf(this))
    if (const auto id = saved->currentId())
      if (const auto account = saved->byId(*id)) login = account->login;
  if (!login) login = c.loginName();
  if (!login) login = c.serverLoginName();
  return deleteAccountLoginOffered(login, c.profile().value().get(), c.protocolVersion().value());
}

bool SettingsScreen::apiAccessOff() const {
  std::shared_ptr<const v0::AccountProfile> profile;
  if (ConnectionScope* scope = ConnectionScope::maybeOf(this)) profile = scope->connection().profile().value();
  return apiAccessIsOff(profile.get(), controller().apiAccessRefused());
}

void SettingsScreen::rebuildHeading() {
  if (!_headingHost) return;
  const AppLocalizations& l = textsAt(this);
  QString title = l.settingsApiKeys();
  std::optional<QString> tip;
  if (_section == SettingsSection::security) {
    title = l.settingsSecurity();
    tip = l.settingsSecurityTip();
  } else if (_section == SettingsSection::devices) {
    title = l.settingsDevices();
    tip = l.settingsDevicesTip();
  }
  // The one heading of the host, made once and re-texted.
  if (!_heading || _heading->parentWidget() != _headingHost) {
    _heading = new SettingsPaneHeading(title, tip, _headingHost);
    _headingHost->layout()->addWidget(_heading);
    return;
  }
  _heading->setTexts(title, tip);
}

void SettingsScreen::openChangePassword() {
  auto* screen = new ChangePasswordScreen(controller().mfaKnown() == MfaKnown::on, this);
  connect(screen, &ChangePasswordScreen::left, screen, [screen](bool) {
    screen->hide();
    screen->deleteLater();
  });
  coverAsPage(this, screen);
}

QWidget* SettingsScreen::appearancePane() {
  const AppLocalizations& l = textsAt(this);
  SettingsController& ctl = controller();
  auto* pane = new QWidget(this);
  auto* col = new QVBoxLayout(pane);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);

  // Language.
  const QList<AppLanguage> offered = ctl.languages();
  AppLanguage inUse = AppLanguage::en;
  if (auto* scope = LocalizationScope::of(this)) inUse = AppLanguage::fromLocale(scope->locale()).value_or(AppLanguage::en);
  QWidget* languageControl = nullptr;
  if (offered.size() < 2) {
    auto* name = new QkTextView(languageName(l, inUse), QkText::ui(13), QkColorRole::textPrimary);
    name->setMode(QkTextView::Mode::singleLine);
    name->setObjectName(QStringLiteral("language-name"));
    languageControl = name;
  } else {
    QList<QkSegment> segments;
    for (AppLanguage a : offered) segments.append({languageName(l, a), {}});
    auto* seg = new QkSegmented(segments);
    seg->setObjectName(QStringLiteral("language-segmented"));
    seg->setSemanticLabel(l.settingsLanguageLabel());
    seg->setSelected(std::max(0, int(offered.indexOf(inUse))));
    seg->setOnChanged([this](int i) { chooseLanguage(i); });
    languageControl = seg;
  }
  col->addWidget(new DesktopRow(l.settingsLanguageLabel(), std::nullopt, std::nullopt, languageControl, pane));
  if (_languageOutcome) {
    col->addWidget(new SettingsNote({.text = l.settingsLanguageNote(), .tip = l.settingsLanguageNoteTip(),
                                     .icon = SettingsGlyph::notSynced, .key = QStringLiteral("language-not-synced")},
                                    pane));
  }

  // Theme.
  auto* theme = new QkSegmented({{l.settingsThemeDark(), {}}, {l.settingsThemeLight(), {}}});
  theme->setObjectName(QStringLiteral("theme-segmented"));
  theme->setSemanticLabel(l.settingsThemeLabel());
  theme->setSelected(ctl.themeController().value() == QkThemeMode::light ? 1 : 0);
  theme->setOnChanged([this](int i) { chooseTheme(i == 1); });
  col->addWidget(new DesktopRow(l.settingsThemeLabel(), l.settingsThemeDescription(), std::nullopt, theme, pane));
  if (_themeOutcome) {
    col->addWidget(new SettingsNote({.text = l.settingsThemeNote(), .icon = SettingsGlyph::notSynced,
                                     .key = QStringLiteral("theme-not-synced")},
                                    pane));
  }

  // Density.
  auto* density = new QkSegmented({{l.settingsDensityStandard(), {}}, {l.settingsDensityCompact(), {}}});
  density->setObjectName(QStringLiteral("density-segmented"));
  density->setSemanticLabel(l.settingsDensityLabel());
  density->setSelected(ctl.density() == QkDensity::compact ? 1 : 0);
  density->setOnChanged([this](int i) { controller().setDensity(i == 1 ? QkDensity::compact : QkDensity::standard); });
  col->addWidget(new DesktopRow(l.settingsDensityLabel(), std::nullopt, l.settingsDensityTip(), density, pane));

  // Numbers font: each option drawn in its own family.
  QList<QkSegment> fonts;
  QStringList fontKeys;
  const QList<NumberFont> all = NumberFont::values();
  for (NumberFont f : all) {
    fonts.append({f.shortLabel(), f.family()});
    const char* names[] = {"inter", "jetBrainsMono", "ibmPlexMono", "robotoMono", "sourceCodePro"};
    fontKeys.append(QStringLiteral("number-font-") + QLatin1String(names[int(NumberFont::Member(f))]));
  }
  auto* numberFont = new QkSegmented(fonts);
  numberFont->setObjectName(QStringLiteral("number-font-segmented"));
  numberFont->setKeys(fontKeys);
  numberFont->setSemanticLabel(l.settingsNumberFontLabel());
  numberFont->setSelected(int(all.indexOf(ctl.numberFont())));
  numberFont->setOnChanged([this, all](int i) { controller().setNumberFont(all.value(i, NumberFont::inter)); });
  col->addWidget(new DesktopRow(l.settingsNumberFontLabel(), std::nullopt, l.settingsNumberFontTip(), numberFont, pane));

  // Price display speed.
  auto* rate = new QkSegmented({{l.settingsDisplayRateLive(), {}},
                                {l.settingsDisplayRateCalm(), {}},
                                {l.settingsDisplayRateCalmer(), {}}});
  rate->setObjectName(QStringLiteral("display-rate-segmented"));
  rate->setKeys({QStringLiteral("display-rate-live"), QStringLiteral("display-rate-calm"),
                 QStringLiteral("display-rate-calmer")});
  rate->setSemanticLabel(l.settingsDisplayRateLabel());
  const DisplayRate current = ctl.displayRate().value();
  rate->setSelected(current == DisplayRate::live ? 0 : current == DisplayRate::calm ? 1 : 2);
  rate->setOnChanged([this](int i) {
    controller().setDisplayRate(i == 0 ? DisplayRate::live : i == 1 ? DisplayRate::calm : DisplayRate::calmer);
  });
  col->addWidget(new DesktopRow(l.settingsDisplayRateLabel(), l.settingsDisplayRateDescription(),
                                l.settingsDisplayRateTip(), rate, pane));

  // Layout.
  if (_inputs.onResetLayout) {
    auto* reset = new QkButton(l.settingsLayoutReset(), QkButtonVariant::secondary);
    reset->setObjectName(QStringLiteral("layout-reset-button"));
    reset->setSizes(32, 13, 8);
    reset->setOnPressed(_inputs.onResetLayout);
    auto* row = new DesktopRow(l.settingsLayoutLabel(), std::nullopt, l.settingsLayoutTip(), reset, pane);
    row->setObjectName(QStringLiteral("layout-row"));
    col->addWidget(row);
  }
  return pane;
}

QWidget* SettingsScreen::aboutPane() {
  const AppLocalizations& l = textsAt(this);
  auto* pane = new QWidget(this);
  auto* col = new QVBoxLayout(pane);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  col->addWidget(aboutLine(l.settingsAboutVersion(), _inputs.appVersion, QStringLiteral("about-version"), {}, pane));
  if (const auto& b = _inputs.brand) {
    if (!b->supportEmail.isEmpty()) {
      const QString link = mailtoLink(b->supportEmail).toString();
      col->addWidget(aboutLine(l.settingsAboutSupportEmail(), b->supportEmail, QStringLiteral("about-support-email"),
                               [this, link] { openLink(link); }, pane));
    }
    if (!b->supportPhone.isEmpty()) {
      col->addWidget(aboutLine(l.settingsAboutSupportPhone(), b->supportPhone, {}, {}, pane));
    }
    if (!b->supportWebsite.isEmpty()) {
      if (auto web = webLink(b->supportWebsite)) {
        const QString link = web->toString();
        col->addWidget(aboutLine(l.settingsAboutSupportWebsite(), b->supportWebsite,
                                 QStringLiteral("about-support-website"), [this, link] { openLink(link); }, pane));
      } else {
        col->addWidget(aboutLine(l.settingsAboutSupportWebsite(), b->supportWebsite, {}, {}, pane));
      }
    }
    if (auto privacy = webLink(b->privacyUrl)) {
      const QString link = privacy->toString();
      col->addWidget(tapCard(l.settingsPrivacyPolicy(), SettingsGlyph::externalLink,
                             QStringLiteral("about-privacy-policy"), [this, link] { openLink(link); }, pane));
    }
    if (auto terms = webLink(b->termsUrl)) {
      const QString link = terms->toString();
      col->addWidget(tapCard(l.settingsTermsOfUse(), SettingsGlyph::externalLink, QStringLiteral("about-terms-of-use"),
                             [this, link] { openLink(link); }, pane));
    }
  }
  col->addWidget(tapCard(l.settingsThirdPartyNotices(), SettingsGlyph::chevronRight,
                         QStringLiteral("settings-third-party-notices"),
                         [this] {
                           if (_inputs.openLicences) {
                             _inputs.openLicences(this);
                             return;
                           }
                           const AppLocalizations& texts = textsAt(this);
                           const QString name = _inputs.brand ? _inputs.brand->displayName : QString();
                           const QString title = name.isEmpty() ? texts.settingsThirdPartyNotices()
                                                                : name + QStringLiteral(" ") + _inputs.appVersion;
                           showQkLicenses(this, title, texts.settingsLicencesClose());
                         },
                         pane));
  if (_failedLink) {
    auto* note = new LinkOpenFailedNote(l.linkOpenFailedCopyAddress(), *_failedLink, QMargins(), pane);
    note->setObjectName(QStringLiteral("about-link-failed"));
    col->addWidget(note);
  }
  if (_inputs.publicDemo) {
    col->addWidget(new SettingsNote({.text = l.settingsDemoNotice(), .key = QStringLiteral("about-demo-notice")}, pane));
    const SymbolList symbols = _inputs.symbols ? _inputs.symbols->value() : SymbolList();
    if (symbols && demoPriceNoteApplies(*symbols)) {
      col->addWidget(
          new SettingsNote({.text = l.settingsDemoPriceNote(), .key = QStringLiteral("about-demo-price-note")}, pane));
    }
  }
  col->addWidget(new SettingsNote(
      {.text = l.settingsAttribution(QString::fromLatin1(kAttributionAddress)), .key = QStringLiteral("about-attribution")},
      pane));
  return pane;
}

void SettingsScreen::chooseTheme(bool light) {
  SettingsScreenTasks::theme(QPointer<SettingsScreen>(this), light ? QkThemeMode::light : QkThemeMode::dark);
}

void SettingsScreen::chooseLanguage(int index) {
  const QList<AppLanguage> offered = controller().languages();
  if (index < 0 || index >= offered.size()) return;
  SettingsScreenTasks::language(QPointer<SettingsScreen>(this), offered[index]);
}

void SettingsScreen::openLink(const QString& link) {
  SettingsScreenTasks::link(QPointer<SettingsScreen>(this), link, ++_linkGeneration);
}

// ---- SettingsView ----

SettingsView::SettingsView(QWidget* body) : QWidget(body) {
  setObjectName(QStringLiteral("settings-view"));
  body->installEventFilter(this);
  setGeometry(body->rect());
  hide();
  qkFollowTexts(this, [this] {
    if (!_close) return;
    const AppLocalizations& l = textsAt(this);
    _close->setSemanticLabel(l.settingsCloseLabel());
    _close->setToolTip(l.settingsCloseLabel());
  });
}

void SettingsView::setInputs(SettingsScreenInputs inputs) { _inputs = std::move(inputs); }

void SettingsView::open(SettingsSection section) {
  if (_screen) {
    _screen->hide();
    _screen->deleteLater();
  }
  if (_close) {
    delete _close;
    _close = nullptr;
  }
  _screen = new SettingsScreen(section, _inputs, this);
  _screen->setGeometry(rect());
  const AppLocalizations& l = textsAt(this);
  _close = new QkIconButton(QkGlyph::close, l.settingsCloseLabel(), this);
  _close->setObjectName(QStringLiteral("settings-close"));
  _close->setToolTip(l.settingsCloseLabel());
  _close->setFixedSize(32, 32);
  _close->setOnPressed([this] { close(); });
  _close->move(width() - 32 - 12, 12);
  setGeometry(parentWidget()->rect());
  show();
  raise();
  _screen->show();
  _close->show();
  _close->raise();
}

void SettingsView::close() {
  if (!_screen) return;
  _screen->hide();
  delete _screen.data();
  delete _close;
  _close = nullptr;
  hide();
  emit closed();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void SettingsView::resizeEvent(QResizeEvent*) {
  if (_screen) _screen->setGeometry(rect());
  if (_close) _close->move(width() - 32 - 12, 12);
}

void followAppLocale(LocalizationScope& scope, SettingsController& controller) {
  auto apply = [&scope, &controller] {
    if (auto locale = controller.appLocale()) scope.setLocale(*locale);
  };
  QObject::connect(&controller, &SettingsController::changed, &scope, apply);
  apply();
}

}  // namespace qk
