#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvctl::testing {

// A file that the install rules lay out below the prefix, and the build output it copies (empty
// where the test checks the content otherwise).
struct InstalledFile {
  std::string path;
  std::filesystem::path source;
};

inline std::vector<InstalledFile> InstalledFiles() {
  const std::filesystem::path docs = ORVCTL_DOCS_DIR;
  const std::filesystem::path source = ORVCTL_SOURCE_DIR;
  return {
      {"bin/orvctl", ""},
      {"share/man/man1/orvctl.1.gz", docs / "orvctl.1.gz"},
      {"share/bash-completion/completions/orvctl", docs / "orvctl.bash"},
      {"share/zsh/vendor-completions/_orvctl", docs / "_orvctl"},
      {"share/fish/vendor_completions.d/orvctl.fish", docs / "orvctl.fish"},
      {"share/doc/orvctl/README.md", source / "README.md"},
      {"share/doc/orvctl/LICENSE", source / "LICENSE"},
      {"share/doc/orvctl/copyright", source / "packaging/copyright"},
  };
}

// The carried schema files (below src/orvctl/schema/json-schemas), relative to that folder.
inline std::vector<std::filesystem::path> CarriedSchemaFiles() {
  const std::filesystem::path root =
      std::filesystem::path(ORVCTL_SOURCE_DIR) / "src/orvctl/schema/json-schemas";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  return files;
}

}  // namespace orvctl::testing
