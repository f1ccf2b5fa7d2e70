#include "main.h"

#include "core/storage/storage_self_check.h"

#include <QProcessEnvironment>

namespace qk {

int runApp(int argc, char** argv) {
  // The storage self-check comes before anything else: no window, one line.
  if (const auto mode = storageSelfCheckMode(QProcessEnvironment::systemEnvironment())) {
    return runStorageSelfCheckProgram(argc, argv, *mode);
  }
  return 0;
}

}  // namespace qk
