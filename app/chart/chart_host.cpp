/*
 * Stacks the page view and the failure text in one widget and keeps the bridge supplied. The
 * constructor loads the symbol and sends the first state; after that setInputs forwards only what
 * differs, while theme and labels pass through senders that remember the last value sent. Status
 * events return through _onStatus, which drives the overlay and runs the owner's load callback.
 * That callback also runs after a symbol, timeframe or digits change when the page is already
 * ready.
 */
#include "chart/chart_host.h"

#include "chart/in_app_chart_web_view.h"
#include "core/log.h"
#include "l10n/texts_at.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTouchEvent>
#include <QWebEngineView>

namespace qk {

namespace {

// The centred "Chart unavailable" text over the page.
class _UnavailableOverlay : public QWidget {
 public:
  explicit _UnavailableOverlay(ChartHost* host) : QWidget(host), _host(host) {
    // Clicks fall through to the page, and without a system background the page stays visible
    // around the text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QkColorTokens& t = QkStyleContext::qk(this);
    p.setPen(QColor::fromRgba(t.textSecondary));
    p.setFont(QkText::ui(14).font);
    // Read from the host at each paint, so after a language change an update() is enough.
    p.drawText(rect(), Qt::AlignCenter, _host->unavailableText());
  }

 private:
  ChartHost* _host;
};

}  // namespace

QString chartIndicatorNeedsCandles(const AppLocalizations& l, int count) {
  return count == 1 ? l.chartNeedsCandlesOne() : l.chartNeedsCandlesMany(QString::number(count));
}

QList<std::pair<QString, QString>> chartLegendLabels(const AppLocalizations& l, const QString& description) {
  // The page puts the count in place of "{count}".
  QString many = chartIndicatorNeedsCandles(l, 1000003);
  // The sentence is built with a real number because the text function takes an int, then the
  // digits are swapped: "Needs 1000003 candles" becomes "Needs {count} candles". This relies on
  // QString::number writing no digit grouping.
  many.replace(QStringLiteral("1000003"), QStringLiteral("{count}"));
  // Order is part of the value: _sendLabels compares the whole list with the last one sent.
  return {
      {"time", l.chartLegendTime()},
      {"open", l.chartLegendOpen()},
      {"high", l.chartLegendHigh()},
      {"low", l.chartLegendLow()},
      {"close", l.chartLegendClose()},
      {"volume", l.chartLegendVolume()},
      {"turnover", l.chartLegendTurnover()},
      {"change", l.chartLegendChange()},
      {"o", l.chartBarOpen()},
      {"h", l.chartBarHigh()},
      {"l", l.chartBarLow()},
      {"c", l.chartBarClose()},
      {"description", description},
      {"needsCandlesOne", chartIndicatorNeedsCandles(l, 1)},
      {"needsCandles", many},
      {"tickVolume", l.chartLegendTickVolume()},
      {"lineSignal", l.chartLegendSignal()},
      {"lineBase", l.chartLegendBase()},
      {"lineUpper", l.chartLegendUpper()},
      {"lineLower", l.chartLegendLower()},
      {"lineJaw", l.chartLegendJaw()},
      {"lineTeeth", l.chartLegendTeeth()},
      {"lineLips", l.chartLegendLips()},
      {"lineFractalUp", l.chartLegendFractalUp()},
      {"lineFractalDown", l.chartLegendFractalDown()},
  };
}

ChartHost::ChartHost(const ChartHostInputs& inputs, OnLoad onLoad, Clock& clock, QWidget* parent)
    : QWidget(parent), _inputs(inputs), _onLoad(std::move(onLoad)) {
  _view = new InAppChartWebView(this);
  _bridge = new ChartBridge(_view, parseChartEngine(), clock, this);
  _view->widget()->setParent(this);
  // Touch events go to the view's widget, not to the host, so eventFilter sees a cancelled gesture
  // only through this.
  _view->widget()->installEventFilter(this);
  // Created after the view's widget joined the host, so it stacks above it.
  _overlay = new _UnavailableOverlay(this);
  _overlay->hide();

  _bridge->load(_inputs.symbol, _inputs.timeframe, _inputs.digits);
  _bridge->setInfoBar(_inputs.infoBar);
  _bridge->setLeftInset(_inputs.leftInset);
  connect(_bridge, &ChartBridge::status, this, [this](const ChartBridgeStatus& s) {
    // Qt does not support exceptions leaving a slot, and _onStatus runs the owner's callback,
    // which may throw.
    try {
      _onStatus(s);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("chart bridge: status handling failed (") + QString::fromUtf8(e.what()) +
              QLatin1Char(')'));
    }
  });
  _listenToCovers(_inputs.covers);
  qkOnThemeChange(this, [this] {
    _sendTheme();
    update();
  });
  // A language or numbers-font change: new labels and fonts for the page.
  qkFollowTexts(this, [this] {
    _sendLabels();
    _sendTheme();
    _overlay->update();
  });
  // Both senders drop repeats, so these calls cost nothing if the same values have already gone
  // out.
  _sendTheme();
  _sendLabels();
}

ChartHost::~ChartHost() {
  // The covers subscription goes first, so that no change reaches the bridge during teardown; the
  // bridge is then disposed before the view it was built on.
  disconnect(_coversSub);
  _bridge->dispose();
  _view->dispose();
}

QString ChartHost::unavailableText() const {
  return textsAt(this).chartUnavailable();
}

void ChartHost::_listenToCovers(Observable<QList<QRectF>>* covers) {
  disconnect(_coversSub);
  if (!covers) return;
  QPointer<ObservableBase> source(covers);
  _coversSub = connect(covers, &ObservableBase::changed, this, [this, covers, source] {
    // The raw pointer is needed for value(), but it may outlive its object; source turns null when
    // the observable is destroyed and is therefore tested first.
    if (source) _bridge->setCovers(covers->value());
  });
  // The connection reports later changes only, so the current value is pushed once by hand.
  _bridge->setCovers(covers->value());
}

void ChartHost::setInputs(const ChartHostInputs& next) {
  const ChartHostInputs before = _inputs;
  // Stored before anything is sent, because _sendLabels reads the description from _inputs and not
  // from next.
  _inputs = next;
  if (next.description != before.description) _sendLabels();
  if (next.infoBar != before.infoBar) _bridge->setInfoBar(next.infoBar);
  if (next.leftInset != before.leftInset) _bridge->setLeftInset(next.leftInset);
  if (next.covers != before.covers) _listenToCovers(next.covers);
  if (next.symbol == before.symbol && next.timeframe == before.timeframe &&
      next.digits == before.digits)
    return;
  // Reached only when symbol, timeframe or digits differ: going from 2 to 3 digits reloads,
  // switching the info bar alone does not.
  _bridge->load(next.symbol, next.timeframe, next.digits);
  // A page that is not ready yet gets its load callback from _onStatus when ChartReady arrives.
  if (_bridge->isReady()) {
    // After the current event, so that the owner is not changed while it works.
    QTimer::singleShot(0, this, [this] {
      // Inputs are read when the timer fires, so two changes in one event, first to A and then to
      // B, give two callbacks that both name B. A host hidden by then skips the call, and a
      // destroyed one cancels the timer.
      if (isVisible() && _onLoad) _onLoad(*_bridge, _inputs.symbol, _inputs.timeframe);
    });
  }
}

void ChartHost::_sendTheme() {
  const QkColorTokens& tokens = QkStyleContext::qk(this);
  const auto map = tokens.toMap();
  const QString family = QkText::numberFamily();
  // This runs on every paint of the host, so without the check each repaint would send the theme
  // again. The font is compared too, since it can change while the colours stay the same.
  if (_lastTheme && *_lastTheme == map && _lastFont == family) return;
  _lastTheme = map;
  // The view paints the theme's background until the page draws, so a
  // dark chart never shows a white frame.
  _view->setBackground(QColor::fromRgba(tokens.bg));
  _lastFont = family;
  _bridge->setTheme(tokens, family);
}

void ChartHost::_sendLabels() {
  auto labels = chartLegendLabels(textsAt(this), _inputs.description);
  if (_lastLabels && *_lastLabels == labels) return;
  _lastLabels = labels;
  _bridge->setLegendLabels(labels);
}

void ChartHost::_onStatus(const ChartBridgeStatus& status) {
  if (const auto* ready = std::get_if<ChartReady>(&status)) {
    std::optional<ChartFailed> next;
    // A failure already on show is kept, with its own code and detail, rather than replaced by
    // "adapter_missing".
    if (!ready->adapter)
      next = _failure ? *_failure : ChartFailed{QStringLiteral("adapter_missing"), std::nullopt};
    if (next != _failure) _showFailure(next);
    // Runs on every ready event, even when the adapter is missing and the failure text is up.
    if (_onLoad) _onLoad(*_bridge, _inputs.symbol, _inputs.timeframe);
  } else if (const auto* failed = std::get_if<ChartFailed>(&status)) {
    // A non-fatal failure leaves both _failure and the overlay untouched.
    if (failed->fatal()) _showFailure(*failed);
  }
}

// Passing an empty value hides the overlay, which is how a ready page clears an earlier failure.
void ChartHost::_showFailure(std::optional<ChartFailed> failure) {
  _failure = std::move(failure);
  _overlay->setVisible(_failure.has_value());
  _overlay->raise();
  _overlay->update();
}

void ChartHost::paintEvent(QPaintEvent*) {
  // A new numbers font reaches the bridge with the next paint of the host.
  _sendTheme();
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(QkStyleContext::qk(this).bg));
}

void ChartHost::resizeEvent(QResizeEvent*) {
  // No layout manages these children, so both are stretched over the whole host here.
  if (_view->widget()) _view->widget()->setGeometry(rect());
  _overlay->setGeometry(rect());
}

bool ChartHost::eventFilter(QObject* watched, QEvent* event) {
  // A cancelled touch or pen gesture ends a drag in the page; a mouse does not.
  if (event->type() == QEvent::TouchCancel) {
    auto* te = static_cast<QTouchEvent*>(event);
    if (te->pointingDevice() && te->pointingDevice()->type() != QInputDevice::DeviceType::Mouse)
      _bridge->cancelDrag();
  }
  // The event is passed on, so the view still receives the cancel itself.
  return QWidget::eventFilter(watched, event);
}

}  // namespace qk
