// The desktop runner: starts the application library.
#include "main.h"

int main(int argc, char** argv) {
  return qk::runApp(argc, argv);
}
