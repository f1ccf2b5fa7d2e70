// The runner's start: from starting the tessaly-demo process to the first
// frame of its main window painted and flushed (read from Qt's own
// widget-painting log), on the offscreen platform, with the process's peak
// resident memory at that moment. Each iteration is a fresh process.
//
//   runner_start_bench [--benchmark_...]   (QK_RUNNER_PROGRAM: another runner)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>

namespace {

QString runnerProgram() {
  const QString given = qEnvironmentVariable("QK_RUNNER_PROGRAM");
  if (!given.isEmpty()) return given;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../tessaly-demo");
}

// VmHWM of a live process in KiB; 0 when it cannot be read.
qint64 peakResidentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

void BM_ProcessStartToFirstFrame(benchmark::State& state) {
  const QString program = runnerProgram();
  if (!QFileInfo(program).isExecutable()) {
    state.SkipWithError("tessaly-demo not built");
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
  env.remove(QStringLiteral("QK_STORAGE_SELFCHECK"));
  qint64 peakKiB = 0;
  for (auto _ : state) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray output;
    bool painted = false;
    while (!painted && clock.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
      process.waitForReadyRead(50);
      output += process.readAll();
      painted = output.contains("Flushing QRegion") && output.contains("qk::MainWindow");
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (painted) peakKiB = std::max(peakKiB, peakResidentKiB(process.processId()));
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(5000);
    if (!painted) {
      state.SkipWithError("no frame was painted");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["peak_rss_MiB"] = double(peakKiB) / 1024.0;
}

BENCHMARK(BM_ProcessStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
