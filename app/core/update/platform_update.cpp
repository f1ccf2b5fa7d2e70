/*
 * Carries out an update by opening a link, and chooses that link and its action from the brand
 * pack. Starting an update and opening the link by hand share one time-limited open; the first
 * turns its result into an update step, the second returns it as it is.
 */
#include "core/update/platform_update.h"

#include <QDesktopServices>
#include <QUrl>

#include "brand/brand_pack.h"
#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/log.h"

namespace qk {

namespace {
// Used when the brand pack gives no usable absolute link.
const QString kPlaceholderLink = QStringLiteral("https://example.com/download");
}

LinkPlatformUpdate::LinkPlatformUpdate(QString link, UpdateAction action, LinkOpener opener, Clock* clock,
                                       QObject* parent)
    : PlatformUpdate(parent),
      _link(std::move(link)),
      _action(action),
      _opener(opener ? std::move(opener) : LinkOpener(&openInSystemBrowser)),
      _clock(clock ? clock : &Clock::system()) {}

QCoro::Task<bool> LinkPlatformUpdate::open() {
  auto opening = _opener(_link);
  auto limited = awaitWithin<bool>(*_clock, kOpenLimit, std::move(opening));
  Limited<bool> r = co_await std::move(limited);
  // The timeout is tested first, then the error; the value is read only when neither is set. A
  // timeout counts as not opened, while an opener's exception passes on to the caller of start or
  // openLink.
  if (r.timedOut) {
    logLine(QStringLiteral("update: opening ") + _link + QStringLiteral(" gave no answer in ") +
            QString::number(kOpenLimit.count() / 1000) + QStringLiteral(" s"));
    co_return false;
  }
  if (r.error) std::rethrow_exception(r.error);
  co_return *r.value;
}

QCoro::Task<UpdateStep> LinkPlatformUpdate::start(UpdateUrgency) {
  auto opening = open();
  const bool opened = co_await std::move(opening);
  co_return opened ? UpdateStep::stepOpened() : UpdateStep::stepFailed(QStringLiteral("the link did not open"));
}

QCoro::Task<bool> LinkPlatformUpdate::openLink() {
  auto opening = open();
  co_return co_await std::move(opening);
}

// A link leaves nothing to apply, so this finishes at once.
QCoro::Task<> LinkPlatformUpdate::restartToApply() { co_return; }

QString updateLinkFor(const BrandPack& pack) {
  const QString text = !pack.downloadUrl.isEmpty() ? pack.downloadUrl : pack.supportWebsite;
  const QUrl url(text, QUrl::StrictMode);
  // A text such as "example.com/app" parses as a relative URL with no scheme, so it gets the
  // placeholder.
  if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty()) return kPlaceholderLink;
  return text;
}

// Tests the same field as updateLinkFor, so the label fits the link chosen there.
UpdateAction linkActionFor(const BrandPack& pack) {
  return pack.downloadUrl.isEmpty() ? UpdateAction::openWebsite : UpdateAction::openDownloadPage;
}

QCoro::Task<std::shared_ptr<PlatformUpdate>> platformUpdateFor(const BrandPack& pack, QString link) {
  co_return std::make_shared<LinkPlatformUpdate>(std::move(link), linkActionFor(pack));
}

}  // namespace qk
