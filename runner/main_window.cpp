#include "main_window.h"

#include <QScreen>

#include "core/widgets/composed_surface.h"
#include "window_size.h"
#if defined(Q_OS_MACOS)
#include "macos/window_buttons_centred.h"
#include "window_buttons.h"
#endif

namespace qk {

#if defined(Q_OS_MACOS)
struct MainWindow::MacGlue {
  std::unique_ptr<WindowButtonsCentred> buttons;
};
#else
struct MainWindow::MacGlue {};
#endif

QRect centredGeometry(const QSize& content, const std::optional<QRect>& available) {
  QRect frame(QPoint(0, 0), content);
  if (available) frame.moveCenter(available->center());
  return frame;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Tessaly Demo"));
  setMinimumSize(int(kMinimumContentWidth), int(kMinimumContentHeight));
  // Before anything makes the native window (the macOS glue does): the
  // web views to come need its composed surface from the start.
  prepareComposedSurface(this);
}

MainWindow::~MainWindow() { delete _mac; }

void MainWindow::placeOn(QScreen* screen) {
  std::optional<QRect> available;
  if (screen) available = screen->availableGeometry();
  const QSizeF content = initialContentSize(
      requestedContentSize(), available ? std::optional<QSizeF>(QSizeF(available->size())) : std::nullopt);
  // The minimum wins over a smaller request, as it does for the user.
  const QSize size = content.toSize().expandedTo(minimumSize());
  setGeometry(centredGeometry(size, available));
#if defined(Q_OS_MACOS)
  if (!_mac) {
    _mac = new MacGlue;
    _mac->buttons = WindowButtonsCentred::attach(this, kTitleRowHeight);
  }
#endif
}

}  // namespace qk
