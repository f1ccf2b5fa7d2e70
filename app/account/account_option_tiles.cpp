#include "account/account_option_tiles.h"

#include "l10n/texts_at.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "qk/v0/account.pb.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kAlert = 0xF10B;
constexpr double kTileGap = 8;

QkTextStyle tileStyle() {
  QkNumOptions o;
  o.weight = 600;
  return QkText::num(14, o);
}

bool isKey(QKeyEvent* e, std::initializer_list<int> keys) {
  return std::find(keys.begin(), keys.end(), e->key()) != keys.end();
}

}  // namespace

DemoOptionsValue DemoOptionsValue::fromWire(const v0::DemoOptions& wire) {
  DemoOptionsValue v;
  for (const auto& g : wire.groups()) {
    v.groups.append({QString::fromStdString(g.group_id()), QString::fromStdString(g.currency()),
                     g.leverage(), QString::fromStdString(g.risk_warning())});
  }
  for (const int64_t d : wire.deposits_e8()) v.depositsE8.append(d);
  for (const auto& c : wire.countries()) v.countries.append(QString::fromStdString(c));
  v.riskWarning = QString::fromStdString(wire.risk_warning());
  v.termsVersion = QString::fromStdString(wire.terms_version());
  return v;
}

QString depositLabel(int64_t depositE8, const QString& currency) {
  QString text = formatMoney(depositE8, currency);
  if (text.endsWith(QLatin1String(".00"))) text.chop(3);
  return text;
}

QString riskWarningOf(const DemoOptionsValue& options, const DemoGroupValue& group) {
  return group.riskWarning.isEmpty() ? options.riskWarning : group.riskWarning;
}

// --- Tile --------------------------------------------------------------

OptionTile::OptionTile(const QString& label, bool selected, double height, const QString& semanticLabel,
                       std::function<void()> onTap, QWidget* parent)
    : QkPressable(parent), _label(label), _selected(selected), _height(height), _onTap(std::move(onTap)) {
  setAccessibleName(semanticLabel.isEmpty() ? label : semanticLabel);
  setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
  _ring = new QkFocusRing(this, 10, 0);
}

OptionTile::~OptionTile() = default;

void OptionTile::setFocused(bool focused) {
  if (focused == _focused) return;
  _focused = focused;
  if (_ring) _ring->setRingVisible(focused);
  update();
}

QSize OptionTile::sizeHint() const {
  return {int(std::ceil(tileStyle().width(_label) + 37)), int(std::ceil(_height))};
}

QSize OptionTile::minimumSizeHint() const { return {40, int(std::ceil(_height))}; }

void OptionTile::onTap() {
  if (_onTap) _onTap();
}

void OptionTile::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!tappable()) p.setOpacity(0.5);
  const double bw = _selected ? 1.5 : 1.0;
  p.setPen(QPen(QColor::fromRgba(_selected ? t.accentText : t.borderStrong), bw));
  p.setBrush(QColor::fromRgba(t.surfaceRaised));
  p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 10, 10);

  const QkTextStyle style = tileStyle();
  const double inner = width() - 16;
  const double mark = _selected ? 14 + 4 : 0;
  const QString text =
      QFontMetricsF(style.font).elidedText(_label, Qt::ElideRight, std::max(0.0, inner - mark));
  const double textWidth = style.width(text);
  double x = (width() - (mark + textWidth)) / 2.0;
  if (_selected) {
    qkDrawIcon(p, QRectF(x, (height() - 14) / 2.0, 14, 14), QkGlyph::check, 14, QColor::fromRgba(t.accentText));
    x += mark;
  }
  style.drawIn(p, QRectF(x, 0, textWidth + 1, height()), text,
               QColor::fromRgba(_selected ? t.textPrimary : t.textSecondary), Qt::AlignLeft);
}

// --- Grid --------------------------------------------------------------

TileGrid::TileGrid(int maxColumns, const QStringList& labels, const QList<QWidget*>& tiles, QWidget* parent)
    : QWidget(parent), _maxColumns(std::max(1, maxColumns)), _labels(labels), _tiles(tiles) {
  for (QWidget* t : _tiles) t->setParent(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

double TileGrid::narrowestTile() const {
  const QkTextStyle style = tileStyle();
  double widest = 0;
  for (const QString& l : _labels) widest = std::max(widest, style.width(l));
  return widest + 37;
}

int TileGrid::columnsFor(double width) const {
  const int n = int(std::floor((width + kTileGap) / (narrowestTile() + kTileGap)));
  return std::clamp(n, 1, _maxColumns);
}

int TileGrid::heightForWidth(int width) const {
  if (_tiles.isEmpty()) return 0;
  const int cols = columnsFor(width);
  const int rows = int((_tiles.size() + cols - 1) / cols);
  const int tileHeight = _tiles.front()->sizeHint().height();
  return rows * tileHeight + (rows - 1) * int(kTileGap);
}

QSize TileGrid::sizeHint() const {
  const int w = int(std::ceil(std::min<qsizetype>(_tiles.size(), _maxColumns) * (narrowestTile() + kTileGap)));
  return {w, heightForWidth(std::max(w, 1))};
}

QSize TileGrid::minimumSizeHint() const {
  return {int(std::ceil(narrowestTile())), heightForWidth(int(std::ceil(narrowestTile())))};
}

void TileGrid::resizeEvent(QResizeEvent*) { place(); }

void TileGrid::place() {
  if (_tiles.isEmpty()) return;
  const int cols = columnsFor(width());
  const double tileWidth = (width() - (cols - 1) * kTileGap) / cols;
  const int tileHeight = _tiles.front()->sizeHint().height();
  for (int i = 0; i < _tiles.size(); ++i) {
    const int row = i / cols;
    const int col = i % cols;
    const double x = col * (tileWidth + kTileGap);
    const int left = int(std::round(x));
    const int right = int(std::round(x + tileWidth));
    _tiles[i]->setGeometry(left, row * (tileHeight + int(kTileGap)), right - left, tileHeight);
  }
}

// --- Choice set --------------------------------------------------------

ChoiceSet::ChoiceSet(int count, int selected, bool enabled, std::function<void(int)> onSelect,
                     TileBuilder tile, Builder look, QWidget* parent)
    : QWidget(parent), _selected(selected), _enabled(enabled), _onSelect(std::move(onSelect)) {
  for (int i = 0; i < count; ++i) {
    OptionTile* t = tile(i, false);
    // Only the selected option is a Tab stop, and only while enabled.
    t->setFocusPolicy(enabled && i == selected ? Qt::StrongFocus : Qt::NoFocus);
    t->installEventFilter(this);
    _tiles.append(t);
  }
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  if (QWidget* w = look(this, _tiles)) col->addWidget(w);
}

bool ChoiceSet::eventFilter(QObject* watched, QEvent* event) {
  auto* tile = qobject_cast<OptionTile*>(watched);
  const int index = tile ? int(_tiles.indexOf(tile)) : -1;
  if (index < 0) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      tile->setFocused(event->type() == QEvent::FocusIn && QkFocusHighlight::instance().traditional());
      return false;
    case QEvent::KeyPress: {
      if (!_enabled) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      if (isKey(key, {Qt::Key_Right, Qt::Key_Down})) {
        move(index + 1);
        return true;
      }
      if (isKey(key, {Qt::Key_Left, Qt::Key_Up})) {
        move(index - 1);
        return true;
      }
      if (isKey(key, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})) {
        if (!key->isAutoRepeat() && _onSelect) _onSelect(index);
        return true;
      }
      return false;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void ChoiceSet::move(int target) {
  if (target < 0 || target >= count()) return;  // handled: nothing beyond the ends
  if (_onSelect) _onSelect(target);
}

// --- Segmented focus ---------------------------------------------------

SegmentedFocus::SegmentedFocus(int count, int selected, bool enabled, std::function<void(int)> onSelect,
                               std::function<QkSegmented*(std::optional<int>, QWidget*)> builder,
                               QWidget* parent)
    : QWidget(parent), _count(count), _selected(selected), _enabled(enabled), _onSelect(std::move(onSelect)) {
  setObjectName(QStringLiteral("segmented"));
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  _control = builder(std::nullopt, this);
  _control->setFocusPolicy(Qt::NoFocus);
  col->addWidget(_control);
  if (!enabled) {
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.5);
    setGraphicsEffect(fade);
  }
}

void SegmentedFocus::keyPressEvent(QKeyEvent* e) {
  if (!_enabled) return QWidget::keyPressEvent(e);
  int target;
  if (isKey(e, {Qt::Key_Right, Qt::Key_Down})) {
    target = _selected + 1;
  } else if (isKey(e, {Qt::Key_Left, Qt::Key_Up})) {
    target = _selected - 1;
  } else {
    return QWidget::keyPressEvent(e);
  }
  e->accept();
  if (target >= 0 && target < _count && _onSelect) _onSelect(target);
}

void SegmentedFocus::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  syncFocus();
}

void SegmentedFocus::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  syncFocus();
}

void SegmentedFocus::syncFocus() {
  const bool show = hasFocus() && QkFocusHighlight::instance().traditional();
  _control->setFocusedIndex(show ? _selected : -1);
}

// --- Section -----------------------------------------------------------

AccountOptionTiles::AccountOptionTiles(const AppLocalizations& l10n, const AccountOptionTilesSpec& spec,
                                       QWidget* parent)
    : QWidget(parent), _spec(spec) {
  Q_UNUSED(l10n);
  setObjectName(QStringLiteral("signup-options"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // The section's body is made from its state (see setSpec); a new language
  // makes it again from the same state, focus kept by restoreFocus.
  qkBindTexts(this, [this](const AppLocalizations&) { rebuild(); });
}

void AccountOptionTiles::setSpec(const AccountOptionTilesSpec& spec) {
  _spec = spec;
  rebuild();
}

std::optional<DemoGroupValue> AccountOptionTiles::currentGroup() const {
  if (_spec.state.phase != DemoOptionsState::Phase::loaded) return std::nullopt;
  const auto& groups = _spec.state.options.groups;
  if (groups.isEmpty()) return std::nullopt;
  for (const auto& g : groups) {
    if (g.groupId == _spec.groupId) return g;
  }
  return groups.front();
}

void AccountOptionTiles::chooseGroup(const QString& groupId, const char* setKey, int focusIndex) {
  _focusSet = QString::fromLatin1(setKey);
  _focusIndex = focusIndex;
  _spec.groupId = groupId;
  if (_spec.onGroupChosen) _spec.onGroupChosen(groupId);
  rebuild();
}

void AccountOptionTiles::chooseDeposit(int64_t deposit, int focusIndex) {
  _focusSet = focusIndex < 0 ? QString() : QStringLiteral("deposit");
  _focusIndex = focusIndex;
  _spec.depositE8 = deposit;
  if (_spec.onDepositChosen) _spec.onDepositChosen(deposit);
  rebuild();
}

void AccountOptionTiles::rebuild() {
  // The old widgets may be handling the key or tap that got us here.
  if (_body) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && _body->isAncestorOf(focus)) focus->clearFocus();
    _body->hide();
    _body->deleteLater();
  }
  _body = new QWidget(this);
  layout()->addWidget(_body);
  auto* col = new QVBoxLayout(_body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  build(col);
  // Shown once complete, so every part shows together.
  _body->show();
  restoreFocus();
}

void AccountOptionTiles::build(QVBoxLayout* col) {

  const bool wide = _spec.wide;
  const double gap = wide ? 16 : 20;
  const double tileHeight = wide ? 40 : 48;
  const bool busy = _spec.busy;
  auto label = [&](const QString& text, QWidget* trailing = nullptr) {
    col->addWidget(new QkFieldLabel(text, trailing, _body));
    col->addSpacing(8);
  };

  using Phase = DemoOptionsState::Phase;
  const DemoOptionsState& state = _spec.state;
  switch (state.phase) {
    case Phase::unavailable:
      return;
    case Phase::loading:
      label(textsAt(this).signupLeverageLabel());
      col->addWidget(new QkSkeletonRows(3, textsAt(this).signupOptionsLoading(), _body));
      return;
    case Phase::loadFailed: {
      label(textsAt(this).signupLeverageLabel());
      auto* failed = new QkLoadFailed(
          state.notVerified ? textsAt(this).signupOptionsNotVerifiedTitle() : textsAt(this).signupOptionsFailedTitle(),
          state.notVerified ? textsAt(this).signupOptionsNotVerifiedBody() : textsAt(this).signupOptionsFailedBody(),
          textsAt(this).signupOptionsRetry(), [this] {
            if (_spec.onRetry) _spec.onRetry();
          },
          _body);
      col->addWidget(failed);
      return;
    }
    case Phase::loaded:
      break;
  }
  const DemoOptionsValue& options = state.options;
  if (options.groups.isEmpty()) {
    label(textsAt(this).signupLeverageLabel());
    col->addWidget(new QkEmptyState(textsAt(this).signupOptionsNone(), {}, {}, _body));
    return;
  }

  const DemoGroupValue current = *currentGroup();
  QStringList currencies;
  for (const auto& g : options.groups) {
    if (!currencies.contains(g.currency)) currencies.append(g.currency);
  }

  if (currencies.size() >= 2) {
    label(textsAt(this).signupCurrencyLabel());
    const int selected = int(currencies.indexOf(current.currency));
    auto onCurrency = [this, currencies, current, options](int index) {
      const QString& chosen = currencies[index];
      if (chosen == current.currency) return;
      for (int i = 0; i < options.groups.size(); ++i) {
        if (options.groups[i].currency == chosen) {
          chooseGroup(options.groups[i].groupId, "currency", index);
          return;
        }
      }
    };
    auto* control = new SegmentedFocus(
        int(currencies.size()), selected, !busy, onCurrency,
        [&, onCurrency, selected](std::optional<int> focused, QWidget* parent) {
          QList<QkSegment> segments;
          QStringList keys;
          for (const QString& c : currencies) {
            segments.append({c, {}});
            keys.append(QStringLiteral("signup-currency-") + c);
          }
          auto* seg = new QkSegmented(segments, parent);
          seg->setKeys(keys);
          seg->setSelected(selected);
          seg->setSegmentHeight(tileHeight);
          seg->setSemanticLabel(textsAt(this).signupCurrencyLabel());
          seg->setFocusedIndex(focused.value_or(-1));
          if (!busy) seg->setOnChanged(onCurrency);
          return seg;
        },
        _body);
    control->setObjectName(QStringLiteral("signup-currency"));
    col->addWidget(control);
    col->addSpacing(int(gap));
  }

  // Leverage: the groups of the current currency.
  label(textsAt(this).signupLeverageLabel());
  QList<DemoGroupValue> groups;
  for (const auto& g : options.groups) {
    if (g.currency == current.currency) groups.append(g);
  }
  int groupSelected = 0;
  for (int i = 0; i < groups.size(); ++i) {
    if (groups[i].groupId == _spec.groupId) {
      groupSelected = i;
      break;
    }
  }
  QStringList leverageLabels;
  for (const auto& g : groups) leverageLabels.append(textsAt(this).signupLeverageTile(qint64(g.leverage)));
  auto chooseLeverage = [this, groups](int i) { chooseGroup(groups[i].groupId, "group", i); };
  auto* leverage = new ChoiceSet(
      int(groups.size()), groupSelected, !busy, chooseLeverage,
      [&](int i, bool) {
        auto* t = new OptionTile(leverageLabels[i], groups[i].groupId == _spec.groupId, tileHeight, {},
                                 busy ? std::function<void()>() : [this, groups, i] { chooseGroup(groups[i].groupId, "", -1); });
        t->setObjectName(QStringLiteral("signup-group-") + groups[i].groupId);
        return t;
      },
      [leverageLabels](ChoiceSet*, const QList<OptionTile*>& tiles) {
        return new TileGrid(4, leverageLabels, QList<QWidget*>(tiles.begin(), tiles.end()));
      },
      _body);
  leverage->setObjectName(QStringLiteral("signup-groups"));
  col->addWidget(leverage);
  col->addSpacing(int(gap));

  // Starting balance.
  auto* code = new QkTextView(current.currency, QkText::num(13), QkColorRole::textSecondary, _body);
  code->setMode(QkTextView::Mode::singleLine);
  label(textsAt(this).signupDepositLabel(), code);
  const QList<int64_t>& deposits = options.depositsE8;
  const int depositSelected =
      _spec.depositE8 ? std::max(0, int(deposits.indexOf(*_spec.depositE8))) : 0;
  QStringList depositLabels;
  for (const int64_t d : deposits) depositLabels.append(depositLabel(d, current.currency));
  auto pickDeposit = [this, deposits](int i) { chooseDeposit(deposits[i], i); };
  auto* depositSet = new ChoiceSet(
      int(deposits.size()), depositSelected, !busy, pickDeposit,
      [&](int i, bool) {
        auto* t = new OptionTile(depositLabels[i], _spec.depositE8 == deposits[i], tileHeight,
                                 formatMoney(deposits[i], current.currency) + QLatin1Char(' ') +
                                     current.currency,
                                 busy ? std::function<void()>() : [this, deposits, i] { chooseDeposit(deposits[i], -1); });
        t->setObjectName(QStringLiteral("signup-deposit-") + QString::number(deposits[i]));
        return t;
      },
      [depositLabels, wide](ChoiceSet*, const QList<OptionTile*>& tiles) {
        return new TileGrid(wide ? 5 : 3, depositLabels, QList<QWidget*>(tiles.begin(), tiles.end()));
      },
      _body);
  depositSet->setObjectName(QStringLiteral("signup-deposits"));
  col->addWidget(depositSet);

  // Risk warning of the current group.
  const QString warning = riskWarningOf(options, current);
  if (!warning.isEmpty()) {
    col->addSpacing(wide ? 12 : 16);
    QkUiOptions lead;
    lead.weight = 700;
    QkRichText text{QkSpan{textsAt(this).signupRiskWarningLead() + QLatin1Char(' '), QkText::ui(13, lead),
                           QkColorRole::sell, std::nullopt},
                    QkSpan{warning, std::nullopt, std::nullopt, std::nullopt}};
    auto* notice = new QkNoticeBox(text, kAlert, QkSeverity::danger, _body);
    notice->setObjectName(QStringLiteral("signup-risk-warning"));
    col->addWidget(notice);
  }
}

void AccountOptionTiles::restoreFocus() {
  if (_focusSet.isEmpty()) return;
  const QString set = _focusSet;
  const int index = _focusIndex;
  _focusSet.clear();
  _focusIndex = -1;
  QPointer<QWidget> body(_body);
  // After the new widgets are laid out, as a keyboard move expects.
  QTimer::singleShot(0, this, [body, set, index] {
    if (!body || !body->isVisible()) return;
    if (set == QLatin1String("currency")) {
      if (auto* w = body->findChild<SegmentedFocus*>()) w->setFocus(Qt::OtherFocusReason);
      return;
    }
    const QString name = set == QLatin1String("group") ? QStringLiteral("signup-groups")
                                                       : QStringLiteral("signup-deposits");
    if (auto* s = body->findChild<ChoiceSet*>(name)) {
      if (OptionTile* t = s->tile(index)) t->setFocus(Qt::OtherFocusReason);
    }
  });
}

}  // namespace qk
