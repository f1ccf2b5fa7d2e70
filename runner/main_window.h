#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <optional>

class QScreen;

namespace qk {

// The geometry of a window of `content` size centred on `available`; at
// the origin without a screen. A size larger than the screen reaches past
// its edges rather than being shrunk.
QRect centredGeometry(const QSize& content, const std::optional<QRect>& available);

// The runner's one main window. On Linux it keeps the system's frame; on
// macOS the content runs under a transparent title bar and the window
// buttons stay centred in the application's title row.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Sizes the window (QK_WINDOW_SIZE, else `screen`'s available area within
  // bounds, else 1440 × 900) and centres it on `screen`.
  void placeOn(QScreen* screen);

 private:
  struct MacGlue;
  MacGlue* _mac = nullptr;
};

}  // namespace qk
