#include "main.h"

namespace qk {

int runApp(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}

}  // namespace qk
