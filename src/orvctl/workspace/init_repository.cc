#include "orvctl/workspace/init_repository.h"

#include <optional>
#include <system_error>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/utf8.h"
#include "orvctl/git/repository.h"
#include "orvctl/workspace/name_generator.h"
#include "orvctl/workspace/templates.h"

namespace orvctl::workspace {

namespace fs = std::filesystem;

namespace {

Status initializeBaseDirectory(const fs::path& workspace, bool force) {
  if (force) {
    std::error_code ec;
    // remove_all deletes a symbolic link itself, never what it points to.
    fs::remove_all(workspace, ec);
    if (ec) {
      return FailWrap("failed to remove .orvane directory",
                      base::SystemError("unlinkat", workspace, ec.value()));
    }
  }
  std::error_code ec;
  // Anything but plain absence, an unreadable status included, keeps an existing workspace safe.
  if (fs::status(workspace, ec).type() != fs::file_type::not_found) {
    return Fail("directory .orvane already exists");
  }
  return base::MakeDirectories(workspace);
}

Status writeTemplateFile(const fs::path& file, const Template& tmpl, std::string_view name) {
  auto filled = fillTemplate(tmpl, name);
  if (!filled) return Fail(filled.error());
  return base::WriteFile(file, *filled);
}

Status createWorkflowFiles(const fs::path& dir, std::string_view name) {
  if (auto s = writeTemplateFile(dir / "workflow.yaml", kWorkflowTemplate, name); !s) {
    return FailWrap("failed to create workflow.yaml", s.error());
  }
  fs::path tests = dir / "tests";
  if (auto s = base::MakeDirectories(tests); !s) {
    return FailWrap("failed to create tests directory", s.error());
  }
  if (auto s = writeTemplateFile(tests / "test.yaml", kTestTemplate, name); !s) {
    return FailWrap("failed to create test.yaml", s.error());
  }
  return Ok();
}

Status createWorkflowDir(const fs::path& workspace, std::string_view name, bool no_templates) {
  fs::path workflows = workspace / "workflows";
  if (auto s = base::MakeDirectories(workflows); !s) {
    return FailWrap("failed to create workflows directory", s.error());
  }
  fs::path dir = workflows / fmt::format("{}-{}", "workflow", name);
  if (auto s = base::MakeDirectories(dir); !s) {
    return FailWrap("failed to create workflow directory", s.error());
  }
  if (no_templates) return Ok();
  return createWorkflowFiles(dir, name);
}

Status createDutDir(const fs::path& workspace, std::string_view name, bool no_templates) {
  fs::path duts = workspace / "duts";
  if (auto s = base::MakeDirectories(duts); !s) {
    return FailWrap("failed to create devices directory", s.error());
  }
  fs::path dir = duts / fmt::format("{}-{}", "dut", name);
  if (auto s = base::MakeDirectories(dir); !s) {
    return FailWrap("failed to create device directory", s.error());
  }
  if (no_templates) return Ok();
  if (auto s = writeTemplateFile(dir / "dut.yaml", kDutTemplate, name); !s) {
    return FailWrap("failed to create dut.yaml", s.error());
  }
  if (auto s = writeTemplateFile(dir / "pre.yaml", kPreStageTemplate, name); !s) {
    return FailWrap("failed to create pre.yaml", s.error());
  }
  if (auto s = writeTemplateFile(dir / "post.yaml", kPostStageTemplate, name); !s) {
    return FailWrap("failed to create post.yaml", s.error());
  }
  return Ok();
}

// Why `name` cannot be a workflow name, or nullopt when it can. The name is written into YAML
// documents and directory names: a line break there would add keys to the documents, and
// invalid UTF-8 would make them unreadable.
std::optional<std::string_view> nameFault(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    base::Utf8Char c = base::DecodeUtf8(name.substr(i));
    if (c.fault != base::Utf8Fault::kNone) return "it is not valid UTF-8";
    char32_t cp = c.code_point;
    // C0 and C1 controls, DEL, and the two line and paragraph separators YAML breaks lines at.
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029) {
      return "it must not contain control characters";
    }
    if (cp == '/') return "it must not contain \"/\"";
    i += c.length;
  }
  return std::nullopt;
}

Status createWorkspaceContent(const base::Env& env, const fs::path& workspace,
                              std::string_view name, bool no_templates) {
  std::string readme = fmt::format(
      "# Orvane\n\nFor detailed information on Orvane, please refer to the [official documentation]({}).",
      ORVCTL_DOCS_URL);
  if (auto s = base::WriteFile(workspace / "README.md", readme); !s) {
    return FailWrap("failed to create README file", s.error());
  }
  std::string workflow_name = name.empty() ? generateName(env) : std::string(name);
  if (auto s = createWorkflowDir(workspace, workflow_name, no_templates); !s) return s;
  if (auto s = createDutDir(workspace, workflow_name, no_templates); !s) return s;
  if (auto s = base::MakeDirectories(workspace / "storage"); !s) {
    return FailWrap("failed to create storage directory", s.error());
  }
  return Ok();
}

}  // namespace

Result<fs::path> InitRepository(const base::Env& env, std::string_view name, bool no_templates,
                                bool force) {
  // The name becomes part of two directory names (a separator would place them elsewhere,
  // possibly outside the workspace) and of the documents. Checked first so that nothing is
  // created.
  if (auto fault = nameFault(name)) {
    return Fail(fmt::format("invalid workflow name {}: {}", base::Quote(name), *fault));
  }
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  auto root = git::GetGitRoot(env, *cwd);
  if (!root) return Fail(root.error());
  fs::path workspace = root->root / ".orvane";

  if (auto s = initializeBaseDirectory(workspace, force); !s) {
    return FailWrap("failed to initialize base directory", s.error());
  }
  // The workspace did not exist before this point (or was just removed with --force), so all
  // below it is this run's: a failure takes it away again rather than leaving half a workspace
  // that the next init would refuse to replace.
  if (auto s = createWorkspaceContent(env, workspace, name, no_templates); !s) {
    std::error_code ignored;
    fs::remove_all(workspace, ignored);
    return Fail(s.error());
  }
  return std::move(root->root);
}

}  // namespace orvctl::workspace
