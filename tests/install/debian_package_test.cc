/*
 * Builds the Debian package once with cpack and checks it the way an installer would see it,
 * through the reports of dpkg-deb. The file name, the control fields and the file list are all
 * read from the one package found in a temporary folder. The paths expected in it come from
 * InstalledFiles and CarriedSchemaFiles, so a file added to those lists is looked for here too.
 */
#include <filesystem>
#include <string>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "tests/install/installed_files.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

RunResult DpkgDeb(const std::string& option, const fs::path& package) {
  return RunProgram("/usr/bin/dpkg-deb", {option, package.string()}, {});
}

// The value of the control field `name`, empty when there is none.
std::string Field(const fs::path& package, const std::string& name) {
  // The ": " is part of the match, so a longer field name with the same beginning does not count:
  // for "Package" the line "Package: orvctl" gives "orvctl".
  for (const auto& line : base::Split(DpkgDeb("--field", package).out, '\n')) {
    if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
  }
  return "";
}

// One test, as building the package is the slow part: cpack from the build folder into a folder
// of its own, then what dpkg-deb reads from the package.
TEST(DebianPackageTest, BuildsWithDependenciesFromTheLinkedLibrariesAndEveryFile) {
  TempDir out;
  // cpack takes its configuration from the working directory, hence the build folder as `cwd`; -B
  // sends the package elsewhere.
  RunResult built = RunProgram(CPACK_COMMAND, {"-G", "DEB", "-B", out.path().string()},
                               {.cwd = ORVCTL_BUILD_DIR, .timeout = std::chrono::seconds(240)});
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  fs::path package;
  // cpack may leave other entries beside the package, so the extension picks it out.
  for (const auto& entry : fs::directory_iterator(out.path())) {
    if (entry.path().extension() == ".deb") package = entry.path();
  }
  ASSERT_FALSE(package.empty()) << built.out;
  // The architecture depends on the machine, so dpkg names it; its output ends in a newline, which
  // has to go before the comparison.
  RunResult arch = RunProgram("/usr/bin/dpkg", {"--print-architecture"}, {});
  EXPECT_EQ(package.filename().string(),
            fmt::format("orvctl_{}_{}.deb", ORVCTL_DEBIAN_VERSION, base::TrimSpace(arch.out)));

  RunResult info = DpkgDeb("--info", package);
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(Field(package, "Package"), "orvctl");
  EXPECT_EQ(Field(package, "Version"), ORVCTL_DEBIAN_VERSION);
  EXPECT_FALSE(Field(package, "Maintainer").empty());
  EXPECT_FALSE(Field(package, "Description").empty());
  // The long description follows the summary line.
  EXPECT_NE(info.out.find("\n  The package carries the man page"), std::string::npos) << info.out;
  const std::string depends = Field(package, "Depends");
  // Beginnings of package names: the rest, such as a library version after "libgit2-", may differ
  // between systems.
  for (const char* library :
       {"libc6", "libstdc++6", "libcurl4", "libgit2-", "libyaml-0-2", "libre2-", "libfmt"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  }

  RunResult contents = DpkgDeb("--contents", package);
  ASSERT_EQ(contents.exit_code, 0) << contents.err;
  std::vector<std::string> paths;
  for (const auto& file : InstalledFiles()) paths.push_back("./usr/" + file.path);
  for (const auto& schema : CarriedSchemaFiles()) {
    paths.push_back("./usr/share/orvctl/json-schemas/" + schema.filename().string());
  }
  for (const auto& path : paths) {
    // The space before and the newline after make the whole path match, not a part of a longer
    // one.
    EXPECT_NE(contents.out.find(" " + path + "\n"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace orvctl::testing
