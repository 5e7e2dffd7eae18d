#pragma once

namespace orvctl::cli {

// The program: banner, command line, pre-checks, one command. Returns the exit status
// (0 after any command, also a failed one; 80 for command-line errors; 1 for pre-check errors).
int Main(int argc, char** argv);

}  // namespace orvctl::cli
