#pragma once

// macOS only: the window runs its content under a transparent title bar and
// keeps the three window buttons vertically centred in the application's
// title row.

#include <memory>

class QWidget;

namespace qk {

class WindowButtonsCentred {
 public:
  // Sets the window's title bar up and starts keeping its buttons placed.
  static std::unique_ptr<WindowButtonsCentred> attach(QWidget* window, double rowHeight);
  ~WindowButtonsCentred();

  // Moves the buttons to the row's centre line.
  void place();

 private:
  WindowButtonsCentred() = default;
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace qk
