#pragma once

namespace qk {

// The library's entry point, called by the runner.
int runApp(int argc, char** argv);

}  // namespace qk
