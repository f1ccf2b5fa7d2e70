#include "core/widgets/connection_banner.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/widgets/clock_animation.h"
#include "core/widgets/window_banner_scope.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "l10n/sentence_join.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kGlyphRefresh = 0xF480;
constexpr char32_t kGlyphWifiOff = 0xF597;
constexpr char32_t kGlyphClock = 0xF221;
constexpr double kMarkSize = 17;  // the neutral tone's mark

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return c;
}

const QEasingCurve& easeOut() {
  static const QEasingCurve c = bezier(0, 0, 0.58, 1);
  return c;
}

const QEasingCurve& easeInOut() {
  static const QEasingCurve c = bezier(0.42, 0, 0.58, 1);
  return c;
}

QString span(const QString& text, int weight) {
  return QStringLiteral("<span style=\"font-weight:%1\">%2</span>").arg(weight).arg(text.toHtmlEscaped());
}

// A still icon glyph in a role colour.
class IconMark final : public QWidget {
 public:
  IconMark(double size, QWidget* parent) : QWidget(parent), _size(size) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setGlyph(char32_t glyph) {
    _glyph = glyph;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, rect(), _glyph, _size, QColor::fromRgb(QkStyleContext::qk(this).textSecondary));
  }

 private:
  double _size;
  char32_t _glyph = 0;
};

}  // namespace

// The kit's banner block in its neutral tone: a mark, the title and body
// in one text, and actions under the text or at its right.
class BannerFrame final : public QWidget {
 public:
  explicit BannerFrame(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(0);
    _markBox = new QWidget(this);
    auto* markLayout = new QVBoxLayout(_markBox);
    markLayout->setContentsMargins(0, 1, 0, 0);
    _mark = new IconMark(kMarkSize, _markBox);
    _spinner = new QkSpinner(kMarkSize, _markBox);
    _spinner->setColorRole(QkColorRole::textSecondary);
    markLayout->addWidget(_mark);
    markLayout->addWidget(_spinner);
    markLayout->addStretch(1);
    row->addWidget(_markBox);
    row->addSpacing(10);

    auto* column = new QWidget(this);
    _columnLayout = new QVBoxLayout(column);
    _columnLayout->setContentsMargins(0, 0, 0, 0);
    _columnLayout->setSpacing(0);
    _text = new QLabel(column);
    _text->setObjectName("banner-text");
    _text->setTextFormat(Qt::RichText);
    _text->setWordWrap(true);
    _text->setFont(QkText::ui(13).font);
    _text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _columnLayout->addWidget(_text);
    _under = new QWidget(column);
    auto* underLayout = new QHBoxLayout(_under);
    underLayout->setContentsMargins(0, 10, 0, 0);
    underLayout->setSpacing(8);
    underLayout->addStretch(1);
    _columnLayout->addWidget(_under);
    row->addWidget(column, 1);
    _side = new QWidget(this);
    auto* sideLayout = new QHBoxLayout(_side);
    sideLayout->setContentsMargins(12, 0, 0, 0);
    sideLayout->setSpacing(8);
    row->addWidget(_side);
    _row = row;
    qkOnThemeChange(this, [this] { _applyColors(); });
    _applyColors();
  }

  void set(const QString& titleHtml, const QString& gap, const QString& bodyHtml, char32_t icon, bool busy,
           bool inlineActions, QWidget* action) {
    _text->setText(QStringLiteral("<div style=\"line-height:145%\">") + titleHtml + gap.toHtmlEscaped() +
                   bodyHtml + QStringLiteral("</div>"));
    _mark->setGlyph(icon);
    _spinner->setIcon(icon);
    _mark->setVisible(!busy);
    _spinner->setVisible(busy);
    QWidget* host = action ? (inlineActions ? _side : _under) : nullptr;
    if (action && action->parentWidget() != host) {
      static_cast<QHBoxLayout*>(host->layout())->insertWidget(0, action);
    }
    _under->setVisible(host == _under);
    _side->setVisible(host == _side);
    _row->setAlignment(_markBox, inlineActions ? Qt::AlignVCenter : Qt::AlignTop);
    _markBox->layout()->setContentsMargins(0, inlineActions ? 0 : 1, 0, 0);
    setAccessibleName(_text->text().isEmpty() ? QString() : QTextDocumentFragmentPlain(_text->text()));
  }

  QString plainText() const { return QTextDocumentFragmentPlain(_text->text()); }
  bool isBusy() const { return _spinner->isVisibleTo(this); }
  QkSpinner* spinner() const { return _spinner; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgb(t.divider), 1));
    p.setBrush(QColor::fromRgb(t.surfaceRaised));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

 private:
  static QString QTextDocumentFragmentPlain(const QString& html) {
    QString s = html;
    s.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return s;
  }
  void _applyColors() {
    QPalette pal = _text->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(QkStyleContext::qk(this).textPrimary));
    _text->setPalette(pal);
    update();
  }

  QHBoxLayout* _row = nullptr;
  QWidget* _markBox = nullptr;
  IconMark* _mark = nullptr;
  QkSpinner* _spinner = nullptr;
  QVBoxLayout* _columnLayout = nullptr;
  QLabel* _text = nullptr;
  QWidget* _under = nullptr;
  QWidget* _side = nullptr;
};

// ---- retry glow ----

Observable<bool>& debugHoldRetryGlowAtPeak() {
  static Observable<bool> flag{false};
  return flag;
}

RetryGlow::RetryGlow(Clock& clock, const Builder& build, QWidget* parent)
    : QWidget(parent), _clock(clock), _restartTimer(clock.createTimer(this)) {
  setObjectName("retry-glow");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kRing, kRing, kRing, kRing);
  _button = build(this);
  layout->addWidget(_button);
  _button->installEventFilter(this);
  _restartTimer->setSingleShot(false);
  connect(_restartTimer.get(), &Timer::timeout, this, [this] { _animation().forward(); });
  connect(&debugHoldRetryGlowAtPeak(), &ObservableBase::changed, this, [this] { update(); });
  connect(&QkMotion::reduceMotionValue(), &ObservableBase::changed, this, [this] {
    if (_surrounded && _reduceMotion != QkStyleContext::qkReduceMotion(this)) _restart();
  });
}

RetryGlow::~RetryGlow() {
  if (_button) _button->removeEventFilter(this);
}

ClockAnimation& RetryGlow::_animation() {
  if (!_controller) {
    _controller = new ClockAnimation(_clock, kRun, this);
    connect(_controller, &ClockAnimation::ticked, this, [this] { update(); });
  }
  return *_controller;
}

void RetryGlow::_restart() {
  _reduceMotion = QkStyleContext::qkReduceMotion(this);
  _restartTimer->stop();
  _animation().reset(0);
  if (!*_reduceMotion) {
    _animation().forward();
    _restartTimer->start(kRestartEvery);
  }
  update();
}

void RetryGlow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!_surrounded) {
    _surrounded = true;
    _restart();
  }
}

bool RetryGlow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    update();
  }
  return QWidget::eventFilter(watched, event);
}

double RetryGlow::levelAt(double v) {
  const double runMs = double(kRun.count());
  const double phase = std::fmod(v * runMs, 1200.0) / 1200.0;
  const double triangle = phase < 0.5 ? 2 * phase : 2 * (1 - phase);
  return easeInOut().valueForProgress(triangle);
}

double RetryGlow::level() const {
  if (QkStyleContext::qkReduceMotion(this) || (_button && _button->hasFocus())) return 0;
  return levelAt(_controller ? _controller->value() : 0);
}

void RetryGlow::paintEvent(QPaintEvent*) {
  const double lv = level();
  if (lv <= 0 || !_button) return;
  QColor c = QColor::fromRgb(QkStyleContext::qk(this).warning);
  c.setAlphaF(float(0.35 * lv));
  const QRectF inner = QRectF(_button->geometry());
  const QRectF outer = inner.adjusted(-kRing, -kRing, kRing, kRing);
  QPainterPath ring;
  ring.addRoundedRect(outer, 8 + kRing, 8 + kRing);
  QPainterPath hole;
  hole.addRoundedRect(inner, 8, 8);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(ring.subtracted(hole), c);
}

// ---- the banner ----

ConnectionBanner::ConnectionBanner(ConnectionBannerParams params, QWidget* parent)
    : QWidget(parent), _p(std::move(params)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _covered = WindowBannerScope::covers(this);
  if (!_covered) {
    _listen();
    _syncTicker();
  }
  _followLocale();
  _rebuild();
}

void ConnectionBanner::_followLocale() {
  disconnect(_localeListener);
  if (LocalizationScope* scope = LocalizationScope::of(this)) {
    _localeListener = connect(scope, &LocalizationScope::localeChanged, this, [this] {
      // The retry label is re-read; the glow itself is kept.
      _rebuild();
    });
  }
}

ConnectionBanner::~ConnectionBanner() { _unlisten(); }

Clock& ConnectionBanner::_clockRef() const { return _p.clock ? *_p.clock : Clock::system(); }

const AppLocalizations& ConnectionBanner::_l10n() const {
  if (const AppLocalizations* l = AppLocalizations::of(this)) return *l;
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId{"en", {}, {}});
  return *english;
}

void ConnectionBanner::_listen() {
  _unlisten();
  for (ObservableBase* o : {static_cast<ObservableBase*>(_p.state), static_cast<ObservableBase*>(_p.pricesDelayed),
                            static_cast<ObservableBase*>(_p.delayPolicy)}) {
    if (o) _listeners.push_back(connect(o, &ObservableBase::changed, this, &ConnectionBanner::_onChange));
  }
}

void ConnectionBanner::_unlisten() {
  for (const auto& c : _listeners) disconnect(c);
  _listeners.clear();
}

void ConnectionBanner::setParams(ConnectionBannerParams params) {
  const bool newState = params.state != _p.state;
  _p = std::move(params);
  if (!_covered) {
    _listen();
    if (newState) _syncTicker();
  }
  _rebuild();
}

void ConnectionBanner::_onChange() {
  _syncTicker();
  _rebuild();
}

bool ConnectionBanner::hasSecondTimer() const { return _secondTimer && _secondTimer->isActive(); }

void ConnectionBanner::_syncTicker() {
  const bool reconnecting = !_covered && _p.state && _p.state->value() &&
                            _p.state->value()->is(SessionState::Kind::reconnecting);
  if (reconnecting) {
    if (!_seenSinceUs) _seenSinceUs = _clockRef().nowUs();
    if (!_secondTimer) {
      _secondTimer = _clockRef().createTimer(this);
      _secondTimer->setSingleShot(false);
      connect(_secondTimer.get(), &Timer::timeout, this, [this] { _rebuild(); });
    }
    if (!_secondTimer->isActive()) _secondTimer->start(std::chrono::seconds(1));
  } else {
    _seenSinceUs.reset();
    _secondTimer.reset();
  }
}

int64_t ConnectionBanner::elapsedSeconds() const {
  const int64_t now = _clockRef().nowUs();
  int64_t start = now;
  const SessionStatePtr s = _p.state ? _p.state->value() : nullptr;
  if (s && s->is(SessionState::Kind::reconnecting) && s->firstFailureUs() != 0) {
    start = s->firstFailureUs();
  } else if (_seenSinceUs) {
    start = *_seenSinceUs;
  }
  const int64_t seconds = (now - start) / 1'000'000;  // truncates toward zero
  return std::max<int64_t>(seconds, 0);
}

QString ConnectionBanner::elapsedText(const AppLocalizations& l10n, int64_t n) {
  if (n < 60) return QString::number(n) + l10n.connectionBannerUnitSeconds();
  if (n < 3600) {
    return QString::number(n / 60) + l10n.connectionBannerUnitMinutesBeforeSeconds() + QString::number(n % 60) +
           l10n.connectionBannerUnitSeconds();
  }
  return QString::number(n / 3600) + l10n.connectionBannerUnitHoursBeforeMinutes() +
         QString::number((n % 3600) / 60) + l10n.connectionBannerUnitMinutesAfterHours();
}

QString ConnectionBanner::_chooseId() const {
  if (_covered) return QStringLiteral("no-banner");
  const SessionStatePtr s = _p.state ? _p.state->value() : nullptr;
  if (s && s->is(SessionState::Kind::reconnecting)) return QStringLiteral("connection-banner");
  if (s && s->is(SessionState::Kind::connected) && _p.pricesDelayed && _p.pricesDelayed->value()) {
    return QStringLiteral("prices-delayed-banner");
  }
  return QStringLiteral("no-banner");
}

std::unique_ptr<ConnectionBanner::Slot> ConnectionBanner::_makeSlot(const QString& id) {
  auto slot = std::make_unique<Slot>();
  slot->id = id;
  slot->box = new QWidget(this);
  slot->content = new QWidget(slot->box);
  slot->content->setObjectName(id);
  if (id != QLatin1String("no-banner")) {
    auto* l = new QVBoxLayout(slot->content);
    l->setContentsMargins(_p.padding);
    slot->frame = new BannerFrame(slot->content);
    l->addWidget(slot->frame);
  }
  slot->box->show();
  return slot;
}

void ConnectionBanner::_fillReconnecting(Slot& slot, const AppLocalizations& l10n) {
  const int64_t n = elapsedSeconds();
  const bool zh = isZhHant(l10n);
  const QString elapsed = elapsedText(l10n, n);
  const QString frozen = _p.frozenAsOf ? l10n.connectionBannerPricesFrozenAsOf(*_p.frozenAsOf)
                                       : l10n.connectionBannerPricesFrozen();
  const QString end = zh ? QStringLiteral("。") : QStringLiteral(".");
  if (n < kRetryAfterSeconds) {
    if (slot.glow) delete slot.glow;
    const QString title = l10n.connectionBannerReconnecting();
    const QString body = span(elapsed, 400) + end.toHtmlEscaped() + (zh ? QString() : QStringLiteral(" ")) +
                         frozen.toHtmlEscaped();
    // The title does not end a sentence, so one blank joins it to the body.
    slot.frame->set(span(title, 700), QStringLiteral(" "), body, kGlyphRefresh, true, false, nullptr);
    return;
  }
  std::function<void()> onRetry = _p.onRetry ? _p.onRetry : [] {};
  const QString label = l10n.connectionBannerRetryNow();
  if (!slot.glow) {
    slot.glow = new RetryGlow(_clockRef(), [](QWidget* parent) {
      auto* b = new QkButton(QString(), QkButtonVariant::warningOutlined, parent);
      b->setIcon(kGlyphRefresh);
      b->setSizes(34, 13, 8);
      return b;
    }, slot.frame);
  }
  // Kept across rebuilds so that the glow's timing is not restarted.
  slot.glow->button()->setLabel(label);
  slot.glow->button()->setOnPressed(std::move(onRetry));
  const QString title = l10n.connectionBannerStillReconnecting() + QStringLiteral(" ") + elapsed + end;
  const QString body = SentenceJoin::joinSentences(l10n, {l10n.connectionBannerCheckConnection(), frozen});
  // The title ends a sentence: the language's sentence gap follows it.
  slot.frame->set(span(title, 700), l10n.qkUiSentenceGap(), body.toHtmlEscaped(), kGlyphWifiOff, false,
                  _p.compact, slot.glow);
}

void ConnectionBanner::_fillDelayed(Slot& slot, const AppLocalizations& l10n) {
  if (slot.glow) delete slot.glow;
  const PriceDelayPolicy policy = _p.delayPolicy ? _p.delayPolicy->value() : PriceDelayPolicy::warnOnly;
  slot.frame->set(span(l10n.connectionBannerPricesDelayed(), 700), l10n.qkUiSentenceGap(),
                  pricesDelayedBody(l10n, policy).toHtmlEscaped(), kGlyphClock, false, false, nullptr);
}

void ConnectionBanner::_fill(Slot& slot) {
  if (!slot.frame) return;
  slot.content->layout()->setContentsMargins(_p.padding);
  const AppLocalizations& l10n = _l10n();
  if (slot.id == QLatin1String("connection-banner")) {
    _fillReconnecting(slot, l10n);
  } else {
    _fillDelayed(slot, l10n);
  }
}

void ConnectionBanner::_rebuild() {
  if (_covered) _unlisten();
  const QString id = _chooseId();
  if (_current && _current->id == id) {
    _fill(*_current);
    _layoutSlots();
    return;
  }
  const auto duration = QkMotion::of(this, kSwitch);
  std::unique_ptr<Slot> next = _makeSlot(id);
  _fill(*next);
  if (duration.count() == 0 || !_current) {
    _leaving.reset();
    if (_current) delete _current->box;
    _current = std::move(next);
    if (_switch) _switch->reset(1);
  } else {
    if (_leaving) delete _leaving->box;
    _leaving = std::move(_current);
    _current = std::move(next);
    for (Slot* s : {_leaving.get(), _current.get()}) {
      if (!s->fade) {
        s->fade = new QGraphicsOpacityEffect(s->box);
        s->box->setGraphicsEffect(s->fade);
      }
    }
    if (!_switch) {
      _switch = new ClockAnimation(_clockRef(), kSwitch, this);
      connect(_switch, &ClockAnimation::ticked, this, &ConnectionBanner::_layoutSlots);
      connect(_switch, &ClockAnimation::finished, this, &ConnectionBanner::_finishSwitch);
    }
    _switch->forward();
  }
  _layoutSlots();
}

void ConnectionBanner::_finishSwitch() {
  if (_leaving) {
    delete _leaving->box;
    _leaving.reset();
  }
  if (_current && _current->fade) {
    _current->box->setGraphicsEffect(nullptr);
    _current->fade = nullptr;
  }
  _layoutSlots();
}

bool ConnectionBanner::isSwitching() const { return _leaving != nullptr; }

double ConnectionBanner::_switchT() const {
  if (!_leaving || !_switch) return 1;
  return easeOut().valueForProgress(_switch->value());
}

int ConnectionBanner::_naturalHeight(const Slot& slot, int width) const {
  if (!slot.frame) return 0;
  QLayout* l = slot.content->layout();
  return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
}

int ConnectionBanner::heightForWidth(int width) const {
  const double t = _switchT();
  double h = _current ? _naturalHeight(*_current, width) * t : 0;
  if (_leaving) h = std::max(h, _naturalHeight(*_leaving, width) * (1 - t));
  return int(std::ceil(h));
}

QSize ConnectionBanner::sizeHint() const {
  const int w = width() > 0 ? width() : 480;
  return {w, heightForWidth(w)};
}

QSize ConnectionBanner::minimumSizeHint() const { return {0, heightForWidth(width() > 0 ? width() : 480)}; }

void ConnectionBanner::_layoutSlots() {
  const int w = width();
  const double t = _switchT();
  auto place = [&](Slot& s, double factor) {
    const int natural = _naturalHeight(s, w);
    s.content->setGeometry(0, 0, w, natural);
    s.box->setGeometry(0, 0, w, int(std::ceil(natural * factor)));
    if (s.fade) s.fade->setOpacity(factor);
  };
  if (_current) place(*_current, t);
  if (_leaving) place(*_leaving, 1 - t);
  const int h = heightForWidth(w);
  if (height() != h) {
    setFixedHeight(h);
    updateGeometry();
  }
}

void ConnectionBanner::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _layoutSlots();
}

bool ConnectionBanner::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) {
    _followLocale();
    const bool covered = WindowBannerScope::covers(this);
    if (covered != _covered) {
      _covered = covered;
      if (_covered) {
        _unlisten();
        _syncTicker();
      } else {
        _listen();
        _syncTicker();
      }
      _rebuild();
    }
  }
  return QWidget::event(e);
}

}  // namespace qk
