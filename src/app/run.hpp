#pragma once

namespace velk {

// Assembles the application on the shell and serves its event loop; never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace velk
