/*
 * Answers the "copy" method of the concealed-clipboard channel: it puts the text on the clipboard
 * with a hint for clipboard managers, then starts a timer that clears it. install() registers the
 * handler and the destructor withdraws it. Each copy has its own timer and its own guarded pointer
 * to the data it placed, so a timer clears only its own copy.
 */
#include "core/platform/sensitive_clipboard_handler.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaType>
#include <QMimeData>
#include <QPointer>
#include <chrono>
#include <cmath>
#include <limits>

namespace qk {

namespace {

// "clearAfterMs" as a number of milliseconds; the default when it is missing
// or not a number.
int64_t clearDelayMs(const QVariant& value) {
  // Chosen by stored type, not by conversion: the text "5000" gives the default, while -5 gives 0
  // and 1500.9 gives 1500.
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return std::max<int64_t>(0, value.toLongLong());
    case QMetaType::ULongLong:
      return int64_t(std::min<qulonglong>(value.toULongLong(), qulonglong(INT64_MAX)));
    case QMetaType::Double:
    case QMetaType::Float: {
      const double ms = value.toDouble();
      // NaN fails both comparisons below and would reach the integer cast, whose result is then
      // undefined.
      if (std::isnan(ms)) return kDefaultClipboardClearMs;
      if (ms <= 0) return 0;
      if (ms >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
      return int64_t(ms);
    }
    default:
      return kDefaultClipboardClearMs;
  }
}

}  // namespace

SensitiveClipboardHandler::SensitiveClipboardHandler(Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock) {}

SensitiveClipboardHandler::~SensitiveClipboardHandler() {
  // Zero means install() never ran; passing it on would remove whatever handler answers the
  // channel, even another object's.
  if (_registration != 0) {
    NativeMethodChannel::removeHandler(QString::fromLatin1(kSensitiveClipboardChannel), _registration);
  }
}

void SensitiveClipboardHandler::install() {
  // A running call keeps its own copy of the lambda, which can outlive this object; the guarded
  // pointer then reads null and the caller gets "unavailable".
  QPointer<SensitiveClipboardHandler> self(this);
  _registration = NativeMethodChannel::setHandler(
      QString::fromLatin1(kSensitiveClipboardChannel),
      [self](QString method, QVariantMap arguments) -> QCoro::Task<NativeReply> {
        if (!self) co_return NativeReply::error(QStringLiteral("unavailable"),
                                                QStringLiteral("the clipboard handler has ended"));
        co_return self->handle(method, arguments);
      });
}

NativeReply SensitiveClipboardHandler::handle(const QString& method, const QVariantMap& arguments) {
  if (method == QLatin1String("copy")) return copy(arguments);
  return NativeReply::notImplemented();
}

NativeReply SensitiveClipboardHandler::copy(const QVariantMap& arguments) {
  const QVariant text = arguments.value(QStringLiteral("text"));
  // The type must be exactly a string: a number or a missing entry is refused before the clipboard
  // is touched, while an empty string passes.
  if (text.typeId() != QMetaType::QString) {
    return NativeReply::error(QStringLiteral("bad_args"), QStringLiteral("the text to copy is missing"));
  }
  // The clipboard belongs to QGuiApplication, so a console application, or none at all, is
  // answered with an error instead of asking for it.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    return NativeReply::error(QStringLiteral("unavailable"), QStringLiteral("there is no clipboard"));
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    return NativeReply::error(QStringLiteral("unavailable"), QStringLiteral("there is no clipboard"));
  }

  auto* data = new QMimeData;
  data->setText(text.toString());
  data->setData(QString::fromLatin1(kConcealedMimeType), QByteArray(kConcealedMimeValue));
  // The clipboard owns the data from here on and deletes it when something
  // else is copied: the guard then reads null, which is how a later copy is
  // told apart from ours.
  QPointer<QMimeData> ours(data);
  clipboard->setMimeData(data, QClipboard::Clipboard);
  // Compares object identity, not text: the reply is a success only when the clipboard gives back
  // this very object.
  if (!ours || clipboard->mimeData(QClipboard::Clipboard) != ours.data()) {
    return NativeReply::error(QStringLiteral("unavailable"),
                              QStringLiteral("the clipboard did not take the text"));
  }

  const int64_t delayMs = clearDelayMs(arguments.value(QStringLiteral("clearAfterMs")));
  // release() gives up the smart pointer's ownership, so the timeout slot disposes of the timer,
  // with deleteLater because the timer is still emitting.
  Timer* timer = _clock.createTimer(this).release();
  connect(timer, &Timer::timeout, this, [timer, ours] {
    timer->deleteLater();
    QClipboard* board = QGuiApplication::clipboard();
    // Copy A at 0 s and copy B at 10 s, both with 60 s: A's timer finds B's data and leaves it,
    // and B's clears it at 70 s.
    if (board && ours && board->mimeData(QClipboard::Clipboard) == ours.data()) {
      board->clear(QClipboard::Clipboard);
    }
  });
  timer->start(std::chrono::milliseconds(delayMs));
  return NativeReply::value(true);
}

}  // namespace qk
