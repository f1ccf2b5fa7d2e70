// One main for every test binary: Qt runs offscreen unless told otherwise.
#include <QApplication>
#include <QEvent>
#include <QThreadPool>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

namespace {

// After each test, its fixture already gone, the work it left queued runs
// as the program's event loop would run it: resumed coroutines finish and
// objects handed to deleteLater() go. Whatever still waits after that is a
// leak of the test or of the code it drove.
class SettleAfterEachTest final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    QThreadPool::globalInstance()->waitForDone(1000);
    for (int round = 0; round < 4; ++round) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

#if defined(__SANITIZE_ADDRESS__)
// Mesa unloads its OpenGL driver when the last display closes; the leak
// checker, running at exit, then cannot name the driver's frames and no
// suppression matches them. Held loaded, they are named and suppressed.
void keepTheOpenGlDriverLoaded() {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") return;
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so",
                           "/usr/lib/dri/swrast_dri.so"}) {
    if (dlopen(path, RTLD_LAZY | RTLD_NODELETE)) return;
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
#if defined(__SANITIZE_ADDRESS__)
  keepTheOpenGlDriverLoaded();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
  return RUN_ALL_TESTS();
}
