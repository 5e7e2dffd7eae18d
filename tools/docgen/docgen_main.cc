// Writes the man page and the shell completion scripts of orvctl from its command tree:
//   orvctl_docgen VERSION DOCS_URL OUTPUT_DIR
// gives OUTPUT_DIR/orvctl.1, orvctl.bash, _orvctl (zsh) and orvctl.fish.

#include <filesystem>
#include <iostream>
#include <string>

#include "orvctl/api/run_session.h"
#include "orvctl/base/env.h"
#include "orvctl/base/files.h"
#include "orvctl/cli/command_tree.h"

#include "tools/docgen/bash_completion.h"
#include "tools/docgen/fish_completion.h"
#include "tools/docgen/man_page.h"
#include "tools/docgen/zsh_completion.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: orvctl_docgen VERSION DOCS_URL OUTPUT_DIR\n";
    return 2;
  }
  namespace base = orvctl::base;
  namespace docgen = orvctl::docgen;
  // The tree is only read here: no command runs, so an empty Env and a session without a client
  // serve.
  base::Env env;
  orvctl::api::RunSession session(env, nullptr);
  orvctl::cli::CLI cli;
  orvctl::cli::Program program = orvctl::cli::BuildProgram(session, cli);
  const std::filesystem::path dir = argv[3];
  const std::pair<const char*, std::string> files[] = {
      {"orvctl.1", docgen::ManPage(program, {.version = argv[1], .docs_url = argv[2]})},
      {"orvctl.bash", docgen::BashCompletion(program)},
      {"_orvctl", docgen::ZshCompletion(program)},
      {"orvctl.fish", docgen::FishCompletion(program)},
  };
  orvctl::Status made = base::MakeDirectories(dir);
  for (const auto& [name, content] : files) {
    if (!made) break;
    made = base::WriteFile(dir / name, content);
  }
  if (!made) {
    std::cerr << "orvctl_docgen: " << made.error().message() << "\n";
    return 1;
  }
  return 0;
}
