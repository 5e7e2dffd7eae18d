#include "orvctl/workspace/init_repository.h"

#include <optional>
#include <system_error>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/repository.h"
#include "orvctl/workspace/layout.h"
#include "orvctl/workspace/name_generator.h"
#include "orvctl/workspace/names.h"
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

// Every directory and file below the new workspace is made without following a symbolic link
// (one put in place while init runs would otherwise lead the writes out of the repository).
Status writeTemplateFile(const fs::path& workspace, const fs::path& file, const Template& tmpl,
                         std::string_view name) {
  auto filled = fillTemplate(tmpl, name);
  if (!filled) return Fail(filled.error());
  return base::WriteFileBelow(workspace, file, *filled);
}

Status createWorkflowFiles(const fs::path& workspace, const fs::path& dir, std::string_view name) {
  if (auto s = writeTemplateFile(workspace, dir / kWorkflowFile, kWorkflowTemplate, name); !s) {
    return FailWrap("failed to create workflow.yaml", s.error());
  }
  fs::path tests = dir / kTestsFolder;
  if (auto s = base::MakeDirectoriesBelow(workspace, tests); !s) {
    return FailWrap("failed to create tests directory", s.error());
  }
  if (auto s = writeTemplateFile(workspace, tests / kTestFile, kTestTemplate, name); !s) {
    return FailWrap("failed to create test.yaml", s.error());
  }
  return Ok();
}

Status createWorkflowDir(const fs::path& workspace, std::string_view name, bool no_templates) {
  if (auto s = base::MakeDirectoriesBelow(workspace, workspace / kWorkflowsFolder); !s) {
    return FailWrap("failed to create workflows directory", s.error());
  }
  fs::path dir = workspace / WorkflowFolder(name);
  if (auto s = base::MakeDirectoriesBelow(workspace, dir); !s) {
    return FailWrap("failed to create workflow directory", s.error());
  }
  if (no_templates) return Ok();
  return createWorkflowFiles(workspace, dir, name);
}

Status createDutDir(const fs::path& workspace, std::string_view name, bool no_templates) {
  if (auto s = base::MakeDirectoriesBelow(workspace, workspace / kDutsFolder); !s) {
    return FailWrap("failed to create devices directory", s.error());
  }
  fs::path dir = workspace / DutFolder(name);
  if (auto s = base::MakeDirectoriesBelow(workspace, dir); !s) {
    return FailWrap("failed to create device directory", s.error());
  }
  if (no_templates) return Ok();
  if (auto s = writeTemplateFile(workspace, dir / kDutFile, kDutTemplate, name); !s) {
    return FailWrap("failed to create dut.yaml", s.error());
  }
  if (auto s = writeTemplateFile(workspace, dir / kPreStageFile, kPreStageTemplate, name); !s) {
    return FailWrap("failed to create pre.yaml", s.error());
  }
  if (auto s = writeTemplateFile(workspace, dir / kPostStageFile, kPostStageTemplate, name); !s) {
    return FailWrap("failed to create post.yaml", s.error());
  }
  return Ok();
}

Status createWorkspaceContent(const base::Env& env, const fs::path& workspace,
                              std::string_view name, bool no_templates) {
  std::string readme = fmt::format(
      "# Orvane\n\nFor detailed information on Orvane, please refer to the [official documentation]({}).",
      ORVCTL_DOCS_URL);
  if (auto s = base::WriteFileBelow(workspace, workspace / "README.md", readme); !s) {
    return FailWrap("failed to create README file", s.error());
  }
  std::string workflow_name = name.empty() ? generateName(env) : std::string(name);
  if (auto s = createWorkflowDir(workspace, workflow_name, no_templates); !s) return s;
  if (auto s = createDutDir(workspace, workflow_name, no_templates); !s) return s;
  if (auto s = base::MakeDirectoriesBelow(workspace, workspace / kStorageFolder); !s) {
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
  fs::path workspace = root->root / kWorkspaceDir;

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
