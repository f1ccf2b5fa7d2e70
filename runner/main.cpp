// tessaly-demo: creates the application and its one main window, registers
// the platform services and hands the window to the application library,
// which shows it unless another start already runs.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "main.h"
#include "main_window.h"
#include "platform_services.h"

int main(int argc, char** argv) {
  if (const auto code = qk::runApp(argc, argv)) return *code;

  qk::prepareWebView();
  QApplication app(argc, argv);
  qk::PlatformServices services;

  qk::MainWindow window;
  window.placeOn(QGuiApplication::primaryScreen());
  qk::startInWindow({.window = &window,
                     .reachability = &services.reachability(),
                     .secureStorage = &services.secureStorage(),
                     .lifecycle = &services.lifecycle()});
  // Closing the window is the lifecycle's exit request; leaving the loop ends the program.
  return QApplication::exec();
}
