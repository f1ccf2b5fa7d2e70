#pragma once

class QWidget;

namespace qk {

// Gives a top-level window that will hold web views the composed (OpenGL)
// surface before its native window is made. A web view draws through a
// texture; the first one added to a window made for plain raster drawing
// makes Qt destroy that native window and make a new one (a new window id:
// the window vanishes, the window manager may place it anew, its first
// frames are black). A hidden texture widget inside the window from the
// start has Qt make the native window for composing at once. Nothing where
// the platform has no OpenGL (there web views draw in software and nothing
// is made again). Call before the window is first shown.
void prepareComposedSurface(QWidget* window);

}  // namespace qk
