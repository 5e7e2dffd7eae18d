/*
 * Login tokens are saved to and loaded from real files in temporary directories here, with the
 * environment supplied by a fake. The fixture points HOME at its own directory and fixes the
 * umask, so paths and modes are predictable. Tests then call getAuthFilePath, SaveTokens and
 * LoadTokens through t_.env and compare file bytes, permission bits and exact error texts.
 * Changing t_.vars or t_.env between two calls redirects the later one, because the environment is
 * handed over on each call.
 */
#include "orvctl/login/token_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace orvctl::login {
namespace {

using orvctl::testing::ReadFile;
using orvctl::testing::ScriptedEnv;
using orvctl::testing::TempDir;

namespace fs = std::filesystem;

// Keeps only the permission bits and follows symbolic links. If stat fails, the zeroed struct
// yields 0, which matches none of the modes expected below.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

class TokenStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The umask belongs to the whole process, so the old one is kept for TearDown. With 022 a
    // directory requested as 0777 comes out as 0755, whatever umask the test run was started with.
    saved_umask_ = umask(022);
    t_.vars["HOME"] = home_.path().string();
  }
  void TearDown() override { umask(saved_umask_); }
  // Holds only while HOME decides the location; a test that sets XDG_CONFIG_HOME has to build its
  // own path.
  fs::path authFile() const { return home_.path() / ".config" / "orvctl" / "auth"; }

  mode_t saved_umask_ = 0;
  TempDir home_;
  ScriptedEnv t_;
};

TEST_F(TokenStoreTest, PathFollowsXdgConfigHomeThenHome) {
  TempDir xdg;
  struct Case {
    const char* name;
    // nullopt leaves the variable unset, while "" sets it to nothing; both must fall back to HOME.
    std::optional<std::string> xdg;
    fs::path want;
  } cases[] = {
      {"XDG set", xdg.path().string(), xdg.path() / ".config" / "orvctl" / "auth"},
      {"XDG empty", "", home_.path() / ".config" / "orvctl" / "auth"},
      {"XDG unset", std::nullopt, home_.path() / ".config" / "orvctl" / "auth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The variables outlive an iteration, so without this the unset case would still see the empty
    // value of the case before it.
    t_.vars.erase("XDG_CONFIG_HOME");
    if (c.xdg) t_.vars["XDG_CONFIG_HOME"] = *c.xdg;
    auto path = getAuthFilePath(t_.env);
    ASSERT_TRUE(path.has_value()) << path.error().message();
    EXPECT_EQ(*path, c.want);
    // Nothing else in the loop makes this directory, so asking for the path must create it, along
    // with its parent.
    EXPECT_TRUE(fs::is_directory(c.want.parent_path()));
    EXPECT_EQ(modeOf(c.want.parent_path()), 0755u);
    EXPECT_EQ(modeOf(c.want.parent_path().parent_path()), 0755u);
  }
}

TEST_F(TokenStoreTest, SaveWritesTheFiveKeysWithMode0600) {
  ASSERT_TRUE(SaveTokens(t_.env, "acc", "ref", "", "Acme", "http://127.0.0.1:1"));
  // Compares exact bytes: key order, two-space indent, the empty user_token still written, and no
  // newline at the end.
  EXPECT_EQ(ReadFile(authFile()),
            "{\n  \"access_token\": \"acc\",\n  \"refresh_token\": \"ref\",\n  \"user_token\": "
            "\"\",\n  \"user_org\": \"Acme\",\n  \"api_url\": \"http://127.0.0.1:1\"\n}");
  EXPECT_EQ(modeOf(authFile()), 0600u);

  // An existing file with a looser mode ends up private, and no temporary file is left behind.
  fs::permissions(authFile(), fs::perms(0644));
  ASSERT_TRUE(SaveTokens(t_.env, "", "", "user-token", "Org", "u"));
  EXPECT_EQ(modeOf(authFile()), 0600u);
  // A count of one means that the directory holds the auth file alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(authFile().parent_path()), {}), 1);

  auto store = LoadTokens(t_.env);
  ASSERT_TRUE(store.has_value()) << store.error().message();
  // The second save replaced every field: "acc" and "ref" are gone, not merged in.
  EXPECT_EQ(*store, (TokenStore{"", "", "user-token", "Org", "u"}));
}

TEST_F(TokenStoreTest, FailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(SaveTokens(t_.env, "old", "old", "", "o", "u"));
  std::string before = ReadFile(authFile());
  // A directory where the temporary file would be renamed to cannot be replaced.
  fs::path blocked = home_.path() / "blocked";
  // Only the store is redirected; authFile() still names the file saved under home_.
  t_.vars["XDG_CONFIG_HOME"] = blocked.string();
  fs::create_directories(blocked / ".config" / "orvctl" / "auth" / "inside");
  auto saved = SaveTokens(t_.env, "new", "new", "", "o", "u");
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().message().starts_with("failed to write auth file: rename "))
      << saved.error().message();
  // The one entry is the blocking directory, so the temporary file was removed after the failed
  // rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(blocked / ".config" / "orvctl"), {}), 1);
  EXPECT_EQ(ReadFile(authFile()), before);
}

TEST_F(TokenStoreTest, LoadErrors) {
  auto missing = LoadTokens(t_.env);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "not logged in");

  // Byte positions count from 1. The first text is 17 bytes long, so its end is reported as byte
  // 18; in "{} {}" the second brace is byte 4.
  struct Case {
    const char* content;
    std::string message;
  } cases[] = {
      {"{\"access_token\": ",
       "failed to parse auth file: invalid JSON at byte 18: expected a value, found the end of "
       "the input"},
      {"{\"access_token\": 5}", "failed to parse auth file: type must be string, but is number"},
      {"[]", "failed to parse auth file: type must be object, but is array"},
      {"{} {}",
       "failed to parse auth file: invalid JSON at byte 4: expected the end of the input after "
       "the value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    home_.Write(".config/orvctl/auth", c.content);
    auto store = LoadTokens(t_.env);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().message(), c.message);
  }

  // The file has to go first, since a directory cannot be created under a name in use.
  fs::remove(authFile());
  fs::create_directory(authFile());
  auto directory = LoadTokens(t_.env);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().message(),
            "failed to read auth file: read " + authFile().string() + ": is a directory");
}

// The base is a regular file, so no directory can be made below it. Loading and saving must give
// the same error, which names the base itself.
TEST_F(TokenStoreTest, UnusableBaseDirectory) {
  auto file = home_.Write("plain-file", "x");
  t_.vars["XDG_CONFIG_HOME"] = file.string();
  std::string want =
      "failed to create config directory: mkdir " + file.string() + ": not a directory";
  auto loaded = LoadTokens(t_.env);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message(), want);
  auto saved = SaveTokens(t_.env, "", "", "", "", "");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), want);
}

TEST_F(TokenStoreTest, OnlyASmallRegularFileIsRead) {
  // mkfifo does not create parents, and no earlier call in this test has made the directory.
  fs::create_directories(authFile().parent_path());
  ASSERT_EQ(mkfifo(authFile().c_str(), 0600), 0);
  // Opening a FIFO without a writer would wait forever.
  auto fifo = LoadTokens(t_.env);
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error().message(),
            "failed to read auth file: read " + authFile().string() + ": not a regular file");
  fs::remove(authFile());

  // Reading this device never reaches an end, so it must be refused by the type of the link's
  // target before any content is read.
  fs::create_symlink("/dev/zero", authFile());
  auto device = LoadTokens(t_.env);
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().message(),
            "failed to read auth file: read " + authFile().string() + ": not a regular file");
  // Removes the link, not the device it points to.
  fs::remove(authFile());

  // One byte over the limit. Blanks alone are not valid JSON either, so the size message shows
  // that the length is checked before parsing.
  home_.Write(".config/orvctl/auth", std::string(kMaxAuthFileSize + 1, ' '));
  auto large = LoadTokens(t_.env);
  ASSERT_FALSE(large.has_value());
  EXPECT_EQ(large.error().message(),
            "failed to read auth file: " + authFile().string() + " is larger than 1048576 bytes");

  // A link to a regular file is read like the file itself.
  ASSERT_TRUE(SaveTokens(t_.env, "", "", "tok", "o", "u"));
  fs::rename(authFile(), home_.path() / "real-auth");
  fs::create_symlink(home_.path() / "real-auth", authFile());
  auto linked = LoadTokens(t_.env);
  ASSERT_TRUE(linked.has_value()) << linked.error().message();
  EXPECT_EQ(linked->user_token, "tok");
}

TEST_F(TokenStoreTest, DeeplyNestedAuthFileIsRefused) {
  // The prefix takes 13 bytes and its object is level 1, so 511 brackets still fit within 512
  // levels. The 512th bracket, at byte 13 + 512 = 525, is the one refused.
  std::string deep = "{\"user_org\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  home_.Write(".config/orvctl/auth", deep);
  auto store = LoadTokens(t_.env);
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error().message(),
            "failed to parse auth file: invalid JSON at byte 525: nesting deeper than 512 levels");
}

TEST_F(TokenStoreTest, WithoutHomeVariablesTheAccountHomeIsUsed) {
  TempDir account, cwd;
  t_.vars.erase("HOME");
  t_.cwd = cwd.path();
  // Stands in for the home directory of the user account, the last place tried once both variables
  // are missing.
  t_.env.account_home = [&] { return std::optional<std::string>(account.path().string()); };
  ASSERT_TRUE(SaveTokens(t_.env, "", "", "tok", "o", "u"));
  EXPECT_TRUE(fs::is_regular_file(account.path() / ".config" / "orvctl" / "auth"));

  // No account home either: nothing is written anywhere, the working directory included.
  t_.env.account_home = [] { return std::optional<std::string>(); };
  const std::string want =
      "cannot find the home directory: XDG_CONFIG_HOME and HOME are not set and the user account "
      "has none";
  auto saved = SaveTokens(t_.env, "", "", "tok", "o", "u");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), want);
  auto loaded = LoadTokens(t_.env);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message(), want);
  // Checks the working directory given to the fake; the next line checks the real one of the test
  // process.
  EXPECT_TRUE(fs::is_empty(cwd.path()));
  EXPECT_FALSE(fs::exists(".config/orvctl/auth"));
}

}  // namespace
}  // namespace orvctl::login
