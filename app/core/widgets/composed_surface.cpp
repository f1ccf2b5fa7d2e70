#include "core/widgets/composed_surface.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QWidget>

namespace qk {

void prepareComposedSurface(QWidget* window) {
  if (!window || window->testAttribute(Qt::WA_WState_Created)) return;
  if (window->findChild<QOpenGLWidget*>(QStringLiteral("composed-surface"), Qt::FindDirectChildrenOnly)) return;
  QOpenGLContext probe;
  if (!probe.create()) return;
  // Never shown, so it never makes a context or draws; its presence alone
  // decides the window's surface.
  auto* surface = new QOpenGLWidget(window);
  surface->setObjectName(QStringLiteral("composed-surface"));
  surface->setAttribute(Qt::WA_DontShowOnScreen);
  surface->setFocusPolicy(Qt::NoFocus);
  surface->resize(1, 1);
  surface->hide();
}

}  // namespace qk
