#pragma once

#include <QList>
#include <QUrl>

namespace qk {

// One tick-timing measurement; this build takes none.
struct ProbeSample {};

// Development probe for tick timing. Start-up creates it; in this build it
// collects and sends nothing.
class TickProbe {
 public:
  // Created on first use; needs the application object to exist.
  static TickProbe& instance();

  // Where samples would go: a collector on the loopback interface.
  const QUrl& collector() const { return _collector; }
  const QList<ProbeSample>& samples() const { return _samples; }

  TickProbe(const TickProbe&) = delete;
  TickProbe& operator=(const TickProbe&) = delete;

 private:
  TickProbe();

  QUrl _collector;
  QList<ProbeSample> _samples;
};

}  // namespace qk
