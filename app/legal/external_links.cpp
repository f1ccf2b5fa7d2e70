/*
 * Opens links outside the program, checks and builds link URLs, and draws the widgets that go with
 * them. An attempt to open is a race between the browser's answer, its error and a timer: the
 * first to settle the shared attempt decides the result and wakes the waiting coroutine. The
 * inline link paints its own underlined text and runs a callback. The failure note stacks a
 * self-wrapping caption over a selectable address label and takes its colours from the theme
 * around it.
 */
#include "legal/external_links.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <qcoro/qcorosignal.h>

#include "core/log.h"
#include "core/platform/system_browser.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
// One attempt to open a link: settled by the browser's answer, its error or
// the time limit, whichever comes first.
class LinkAttempt : public QObject {
  Q_OBJECT
 public:
  bool settled = false;
  bool result = false;
  void settle(bool ok) {
    // The first outcome stands; a later one neither changes the result nor emits again.
    if (settled) return;
    settled = true;
    result = ok;
    emit done();
  }
 signals:
  void done();
};

// Duration text as h:mm:ss.ffffff.
QString durationText(std::chrono::microseconds d) {
  // Ten seconds is 10,000,000 µs, so s is 10 and the text reads "0:00:10.000000".
  const qint64 us = d.count();
  const qint64 s = us / 1'000'000;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(s / 3600)
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'))
      .arg(us % 1'000'000, 6, 10, QLatin1Char('0'));
}

}  // namespace

QCoro::Task<bool> openExternalLink(QString link, Clock& clock) {
  // Shared with the callbacks below, so a browser answer that comes after the time limit still
  // finds a live object once this coroutine has returned.
  auto attempt = std::make_shared<LinkAttempt>();
  std::unique_ptr<Timer> limit = clock.createTimer();
  QObject::connect(limit.get(), &Timer::timeout, attempt.get(), [attempt, link] {
    if (attempt->settled) return;
    logLine(QStringLiteral("link: opening ") + link + QStringLiteral(" gave no answer in ") +
            durationText(kExternalLinkLimit));
    attempt->settle(false);
  });
  // Started before the browser is asked, so the limit covers the launch as well.
  limit->start(kExternalLinkLimit);
  openInSystemBrowser(link).then(
      [attempt](bool ok) { attempt->settle(ok); },
      [attempt, link](const std::exception& e) {
        // An error after the time limit writes no second line for the same attempt.
        if (attempt->settled) return;
        logLine(QStringLiteral("link: could not open ") + link + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
        attempt->settle(false);
      });
  // When the answer came during the call above, done() has already been emitted and waiting for it
  // now would never end.
  if (!attempt->settled) co_await qCoro(attempt.get(), &LinkAttempt::done);
  co_return attempt->result;
}

QString addressShownFor(const QString& link) {
  const QUrl url(link);
  // The path leaves out any query, so a "?subject=" part is not shown, and percent escapes are
  // decoded.
  if (url.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0)
    return url.path(QUrl::FullyDecoded);
  return link;
}

std::optional<QUrl> webLink(const QString& text) {
  // Surrounding spaces are dropped, but strict mode refuses malformed text instead of repairing
  // it. A bare host name has no scheme and so gives nothing.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  return url;
}

QUrl mailtoLink(const QString& address) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  return url;
}

// ---- InlineLink ----

InlineLink::InlineLink(const QString& text, std::function<void()> onTap, double size, int weight,
                       QWidget* parent)
    : QkPressable(parent), _text(text), _onTap(std::move(onTap)), _size(size), _weight(weight) {
  setObjectName(QStringLiteral("inline-link"));
  setProperty("_qk_link", true);
  setCursor(Qt::PointingHandCursor);
  // Reached with the Tab key; a click does not take the focus from where it is.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InlineLink::setText(const QString& text) {
  _text = text;
  setAccessibleName(text);
  // The size hint is measured from the text and the size policy is fixed, so the layout has to ask
  // again.
  updateGeometry();
  update();
}

QSize InlineLink::sizeHint() const {
  const QkTextStyle s = kit::ui(_size, _weight, 1.4);
  // Rounded up, so a fractional width does not cut off the last glyph.
  return {int(std::ceil(s.width(_text))), int(std::ceil(s.lineHeight()))};
}

void InlineLink::onTap() {
  if (_onTap) _onTap();
}

void InlineLink::keyPressEvent(QKeyEvent* e) {
  // Key repeats are left out, so holding the key down activates the link once.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
      !e->isAutoRepeat()) {
    e->accept();
    activate();
    return;
  }
  QkPressable::keyPressEvent(e);
}

void InlineLink::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = t.color(QkColorRole::accentText);
  if (isPressedDown()) {
    QColor h = accent;
    h.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(h);
    p.drawRoundedRect(QRectF(rect()), 3, 3);
  }
  QkTextStyle s = kit::ui(_size, _weight, 1.4);
  s.font.setUnderline(true);
  s.draw(p, 0, 0, _text, accent);
}

// ---- LinkOpenFailedNote ----

namespace {

// The caption: wrapped UI text at 13 px, line height 1.4, textSecondary.
class NoteCaption : public QWidget {
 public:
  NoteCaption(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how the text wraps, so the layout must ask for it at the width it
    // gives.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    // At a line height of 18.2, two lines need 36.4 and get 37 pixels.
    return int(std::ceil(lines(w) * style().lineHeight()));
  }
  QSize sizeHint() const override {
    const int w = int(std::ceil(style().width(_text)));
    return {w, heightForWidth(w)};
  }
  QSize minimumSizeHint() const override { return {40, int(std::ceil(style().lineHeight()))}; }
  void setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    updateGeometry();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QkStyleContext::qk(this).color(QkColorRole::textSecondary));
    QTextLayout layout(_text, style().font);
    QTextOption o;
    // Same wrap mode and font as in lines(); if they differed, the painted lines would not fit the
    // height reported to the layout.
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(o);
    layout.beginLayout();
    double y = 0;
    const double lh = style().lineHeight();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width());
      line.setPosition(QPointF(0, y + (lh - line.height()) / 2));
      y += lh;
    }
    layout.endLayout();
    layout.draw(&p, QPointF(0, 0));
  }

 private:
  static QkTextStyle style() { return kit::ui(13, 400, 1.4); }
  // Lays the text out without painting to count its lines at width w. A width of zero or less is
  // taken as 1, and empty text still counts as one line, so the caption keeps its height.
  int lines(int w) const {
    QTextLayout layout(_text, style().font);
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(o);
    layout.beginLayout();
    int n = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(1, w));
      ++n;
    }
    layout.endLayout();
    return std::max(1, n);
  }
  QString _text;
};

}  // namespace

LinkOpenFailedNote::LinkOpenFailedNote(const QString& caption, const QString& address,
                                       QMargins padding, QWidget* parent)
    : QWidget(parent), _caption(caption) {
  setObjectName(QStringLiteral("link-open-failed-note"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(padding);
  l->setSpacing(4);
  _captionBox = new NoteCaption(caption, this);
  l->addWidget(_captionBox);
  _address = new QLabel(this);
  _address->setObjectName(QStringLiteral("link-open-failed-address"));
  _address->setTextFormat(Qt::PlainText);  // outside text: never rich text
  _address->setText(address);
  _address->setWordWrap(true);
  _address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _address->setContextMenuPolicy(Qt::DefaultContextMenu);
  QFont f = kit::ui(13, 600, 1.4).font;
  _address->setFont(f);
  // Full width: a word-wrapped label given only its preferred width would
  // break the address after "https://".
  l->addWidget(_address);
  applyTheme();
  qkOnThemeChange(this, [this] { applyTheme(); });
}

QString LinkOpenFailedNote::address() const { return _address->text(); }

void LinkOpenFailedNote::setCaption(const QString& caption) {
  _caption = caption;
  // The cast holds because the constructor stores a NoteCaption here; the member is a plain
  // QWidget pointer since that type is local to this source file.
  static_cast<NoteCaption*>(_captionBox)->setText(caption);
}

void LinkOpenFailedNote::setAddress(const QString& address) { _address->setText(address); }

// Sets colours on the address label alone: the caption looks its colour up at each paint, so a
// repaint is enough for it.
void LinkOpenFailedNote::applyTheme() {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPalette pal = _address->palette();
  pal.setColor(QPalette::WindowText, t.color(QkColorRole::textPrimary));
  pal.setColor(QPalette::Text, t.color(QkColorRole::textPrimary));
  pal.setColor(QPalette::Highlight, QColor::fromRgba(qkMix(t.surface, t.accentText, 0.3)));
  pal.setColor(QPalette::HighlightedText, t.color(QkColorRole::textPrimary));
  _address->setPalette(pal);
  update();
}

void LinkOpenFailedNote::paintEvent(QPaintEvent*) {}

bool LinkOpenFailedNote::event(QEvent* e) {
  // The label's colours come from the theme where the note ends up.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) applyTheme();
  // Passed on in every case, so the normal handling of the event still happens.
  return QWidget::event(e);
}

}  // namespace qk

#include "external_links.moc"
