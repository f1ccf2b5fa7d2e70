/*
 * Decides whether the window buttons overlap the content, and derives the strip (38 or 0) and the
 * inset (66 or 0) from that one answer.
 */
#include "core/platform/window_buttons.h"

#include <QtGlobal>

#include "core/public_demo/public_demo.h"

namespace qk {

namespace {
std::optional<bool> g_windowButtonsOverContent;
}  // namespace

void debugSetWindowButtonsOverContent(std::optional<bool> over) { g_windowButtonsOverContent = over; }

bool windowButtonsOverContent(const QWidget* context) {
  // Tests whether an override is present, not its value, so an override of false also wins over
  // the platform.
  if (g_windowButtonsOverContent) return *g_windowButtonsOverContent;
#ifdef Q_OS_MACOS
  return !PublicDemoScope::isOn(context);
#else
  (void)context;
  return false;
#endif
}

double windowButtonsStrip(const QWidget* context) { return windowButtonsOverContent(context) ? 38 : 0; }

double windowButtonsInset(const QWidget* context) { return windowButtonsOverContent(context) ? 66 : 0; }

}  // namespace qk
