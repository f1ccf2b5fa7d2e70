#pragma once

// The main of the benchmarks that host the chart page: offscreen unless a
// platform is given, the web engine's sandbox off only when running as root.

#include <QApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <functional>

namespace qk::bench {

inline int runWebBenchmarks(int argc, char** argv, const std::function<void()>& beforeRun = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // only as root
  QApplication app(argc, argv);
  if (beforeRun) beforeRun();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qk::bench
