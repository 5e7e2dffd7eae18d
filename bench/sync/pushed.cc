// Times the pushed check (fetch from origin, then the ancestry question) in the working copy
// given as the first argument, for the commit HEAD names. Prints the answer and the seconds.
#include "orvctl/git/pushed.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "orvctl/base/env.h"
#include "orvctl/git/repository.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WORKING_COPY\n", argv[0]);
    return 2;
  }
  const orvctl::base::Env& env = orvctl::base::SystemEnv();
  std::filesystem::path dir(argv[1]);
  auto root = orvctl::git::GetGitRoot(env, dir);
  if (!root) return 1;
  auto head = orvctl::git::HeadHash(root->repo);
  if (!head) return 1;
  auto start = std::chrono::steady_clock::now();
  auto pushed = orvctl::git::isCommitPushedToRemote(env, dir, *head);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!pushed) {
    std::fprintf(stderr, "%s\n", pushed.error().message().c_str());
    return 1;
  }
  std::printf("%s %.3f\n", *pushed ? "pushed" : "not-pushed", seconds);
  return 0;
}
