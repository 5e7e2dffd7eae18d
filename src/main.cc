/*
 * Passes the process arguments to orvctl::cli::Main and exits with what it returns.
 */
#include "orvctl/cli/main.h"

int main(int argc, char** argv) { return orvctl::cli::Main(argc, argv); }
