/*
 * Puts text on the system clipboard with a concealed marker and takes it off again after a bounded
 * delay. install() registers a handler that passes channel calls to handle(), which hands "copy"
 * to copy(). copy() places the data, checks that it stands there, and starts a timer; both the
 * check and the later clear rely on one guarded pointer to that data.
 */
#include "sensitive_clipboard_channel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaType>
#include <QMimeData>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/platform/sensitive_clipboard_handler.h"

namespace qk {

SensitiveClipboardChannel::SensitiveClipboardChannel(Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock) {}

SensitiveClipboardChannel::~SensitiveClipboardChannel() {
  // Zero stands for no registration, so a channel that was never installed removes nothing.
  if (_registration != 0) {
    NativeMethodChannel::removeHandler(QString::fromLatin1(kSensitiveClipboardChannel), _registration);
  }
}

void SensitiveClipboardChannel::install() {
  // The guard turns null once the channel is destroyed, so a call that still reaches the handler
  // is answered false.
  QPointer<SensitiveClipboardChannel> self(this);
  _registration = NativeMethodChannel::setHandler(
      QString::fromLatin1(kSensitiveClipboardChannel),
      [self](QString method, QVariantMap arguments) -> QCoro::Task<NativeReply> {
        if (!self) co_return NativeReply::value(false);
        co_return self->handle(method, arguments);
      });
}

int64_t SensitiveClipboardChannel::clearDelayMs(const QVariant& value) {
  const auto cut = [](int64_t ms) { return std::clamp<int64_t>(ms, 0, kMaximumClipboardClearMs); };
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
      return cut(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
      // Compared while still unsigned: a value beyond the int64_t range could turn negative in a
      // cast and be cut to 0 instead of the maximum.
      return int64_t(std::min<qulonglong>(value.toULongLong(), qulonglong(kMaximumClipboardClearMs)));
    case QMetaType::Double:
    case QMetaType::Float: {
      const double ms = value.toDouble();
      // NaN passes through std::clamp, and converting it to an integer is undefined. Infinities
      // need no such check, as they are cut to the bounds.
      if (std::isnan(ms)) return kDefaultClipboardClearMs;
      return int64_t(std::clamp(ms, 0.0, double(kMaximumClipboardClearMs)));
    }
    default:
      return kDefaultClipboardClearMs;
  }
}

NativeReply SensitiveClipboardChannel::handle(const QString& method, const QVariantMap& arguments) {
  if (method == QLatin1String("copy")) return copy(arguments);
  return NativeReply::notImplemented();
}

NativeReply SensitiveClipboardChannel::copy(const QVariantMap& arguments) {
  const QVariant text = arguments.value(QStringLiteral("text"));
  // An empty string passes; a missing key or a value of another type does not.
  if (text.typeId() != QMetaType::QString) {
    return NativeReply::error(QStringLiteral("bad_args"), QStringLiteral("text is missing"));
  }
  QClipboard* clipboard =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
  if (!clipboard) return NativeReply::value(false);

  auto* data = new QMimeData;
  data->setText(text.toString());
  data->setData(QString::fromLatin1(kConcealedMimeType), QByteArray(kConcealedMimeValue));
  // The clipboard owns the data from here on and deletes it when something
  // else is copied: the guard then reads null, which is how a later copy is
  // told apart from ours (the change count of other platforms).
  QPointer<QMimeData> ours(data);
  clipboard->clear(QClipboard::Clipboard);
  clipboard->setMimeData(data, QClipboard::Clipboard);
  if (!ours || clipboard->mimeData(QClipboard::Clipboard) != ours.data()) {
    // No concealed copy stands on the clipboard.
    return NativeReply::value(false);
  }

  const int64_t delayMs = clearDelayMs(arguments.value(QStringLiteral("clearAfterMs")));
  // Every copy gets its own timer. When a second copy replaces the first, the first timer finds
  // its guard null and leaves the newer text alone.
  Timer* timer = _clock.createTimer(this).release();
  connect(timer, &Timer::timeout, this, [timer, ours] {
    // Stopped so that it fires once, and deleted later because it is still emitting this signal.
    timer->stop();
    timer->deleteLater();
    QClipboard* board = QGuiApplication::clipboard();
    if (board && ours && board->mimeData(QClipboard::Clipboard) == ours.data()) {
      board->clear(QClipboard::Clipboard);
    }
  });
  timer->start(std::chrono::milliseconds(delayMs));
  return NativeReply::value(true);
}

}  // namespace qk
