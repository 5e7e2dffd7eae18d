/*
 * Carries out the file-set subcommands and builds the command tree that leads to them. The parser
 * fills a command object, whose Run takes the token from the session, calls the service through
 * the files API and prints the outcome. An answer is checked in two layers: first whether the call
 * itself worked, then whether the envelope's code is the expected one, 201 for an added set and
 * 200 elsewhere. Update and delete are given a name but the service wants an identifier, so both
 * fetch the list first and look the name up in it.
 */
#include "orvctl/files/files_cmd.h"

#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/api/call.h"
#include "orvctl/api/json.h"
#include "orvctl/base/color.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/files/files_api.h"
#include "orvctl/files/records.h"
#include "orvctl/workspace/initialized.h"
#include "orvctl/workspace/storage_config.h"

namespace orvctl::files {

namespace {

std::string noFilesWithName(std::string_view name) {
  return fmt::format("no files with name {}", name);
}

// The identifier of the last set named `name` exactly.
Result<std::string> findFilesByName(api::RunSession& session, const api::AuthToken& token,
                                    std::string_view name) {
  // Deadline::None() adds no limit of the command's own; the request still has the 15 s that
  // GetFilesList sets.
  auto list = GetFilesList(session, base::Deadline::None(), token);
  if (!list) return FailWrap("failed to fetch files list", list.error());
  // A refusal by the service arrives as a successful Result with another code in the envelope, so
  // it needs this second check before the list is used.
  if (list->code != 200) {
    return Fail(
        api::AnswerError(list->code, fmt::format("failed to fetch files list: {}", list->error)));
  }
  // The loop does not stop at a match, so a later set overwrites an earlier one: with "fw" listed
  // first as A and then as B, the result is B. firstNamed below would pick A from the same list.
  std::optional<std::string> id;
  for (const auto& files : list->files) {
    if (files.name == name) id = files.id.String();
  }
  if (!id) return Fail(noFilesWithName(name));
  return *id;
}

// The first set named `name` exactly, or nullptr.
const Files* firstNamed(const std::vector<Files>& list, std::string_view name) {
  // Iterates by reference because the address of the element is returned; the pointer is valid
  // only while the caller's vector lives unchanged.
  for (const auto& files : list) {
    if (files.name == name) return &files;
  }
  return nullptr;
}

// Writes without flushing; getFilesCmd::Run flushes once after whichever text branch it took. The
// set's text comes from the service, hence ShowControls around it.
Status printFileByName(const base::Env& env, const std::vector<Files>& list,
                       std::string_view name) {
  const Files* files = firstNamed(list, name);
  if (files == nullptr) return Fail(noFilesWithName(name));
  *env.out << fmt::format("files:\n{}", base::ShowControls(files->String()));
  return Ok();
}

// `value` as one indented JSON document and a line end on `out`.
template <class T>
Status printJson(std::ostream& out, const T& value) {
  // The whole text is encoded before anything is written, so a failed encoding leaves no partial
  // document on `out`.
  auto text = api::EncodeJson(value, 2);
  if (!text) return FailWrap("failed to encode JSON", text.error());
  out << *text << "\n";
  out.flush();
  return Ok();
}

// `get --json`: the list, or the first set named `name`, as the service's records.
Status printFilesJson(std::ostream& out, const std::vector<Files>& list, std::string_view name) {
  // An empty name means that none was given. An empty list is still encoded here as a document,
  // while a name missing from the list is an error and prints nothing.
  if (name.empty()) return printJson(out, list);
  const Files* files = firstNamed(list, name);
  if (files == nullptr) return Fail(noFilesWithName(name));
  return printJson(out, *files);
}

void printFilesList(const base::Env& env, const std::vector<Files>& list) {
  *env.out << "List of Files:\n";
  // Numbering starts at 0, so two sets are shown as "0." and "1.".
  for (size_t i = 0; i < list.size(); ++i) {
    *env.out << fmt::format("{}.{}", i, base::ShowControls(list[i].String()));
  }
}

}  // namespace

Status FilesCmd::BeforeResolve(const base::Env& env) {
  // Read when the hook runs rather than when the tree is built, so building the commands does not
  // depend on a readable working directory.
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  return workspace::checkIfDirectoryIsInitialized(env, *cwd);
}

// Uploads first and deals with the configuration afterwards. Any failure after the upload
// therefore returns an error while the new set already exists on the service, and running the
// command again uploads once more.
Status addFilesCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  // Checked before the token and the upload, so contradictory flags have no effect on the service.
  if (config && no_config) return Fail("--config and --no-config cannot be given together");
  auto token = session.Token();
  if (!token) return Fail(token.error());
  auto added = AddFiles(session, base::Deadline::None(), name, path, *token);
  if (!added) return FailWrap("failed to add files", added.error());
  // Only 201 counts as success here; even a 200 would be reported as a failure.
  if (added->code != 201) {
    return Fail(api::AnswerError(added->code,
                                 fmt::format("failed to move files to server: {}", added->error)));
  }
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("Successfully moved files to server\nFiles:\n{}",
                                 base::ShowControls(added->data.String())));
  // From here on the upload has succeeded. --no-config stops at this point, --config skips the
  // question, and with neither flag the user decides.
  if (no_config) return Ok();
  if (!config) {
    *env.out << "\nDo you want to create the configuration for this file? (y/N): ";
    // The prompt has no line end, so it is flushed explicitly to be visible before the read waits
    // for input.
    env.out->flush();
    // "No" is the plain course: where nobody can answer, the uploaded set stays a success. A
    // line cut short by the end of input still fails, as at a terminal.
    if (base::NobodyAnswers(env) && base::InputEnded(env)) {
      *env.out << "\n";
      env.out->flush();
      return Ok();
    }
    auto answer = base::ReadWholeLine(env);
    if (!answer) return FailWrap("failed to read input", answer.error());
    // Any answer that IsYes does not accept, an empty line included, ends the command successfully
    // without a configuration.
    if (!base::IsYes(*answer)) return Ok();
  }
  // The configuration is made for the name given on the command line, not for the one in the
  // service's answer.
  auto created = workspace::CreateStorageConfiguration(env, name);
  if (!created) return FailWrap("failed to create configuration", created.error());
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("Configuration created in: {}\n", created->string()));
  return Ok();
}

Status getFilesCmd::Run(api::RunSession& session) const {
  // With --json, standard output holds the document alone: dumps go to standard error.
  std::ostream* document =
      json ? &session.SetAsideStandardOutput("--json asks no questions") : session.env().out;
  const base::Env& env = session.env();
  // Standard output has to be set aside before this step and the request below, since anything
  // they print there would otherwise mix with the JSON document.
  auto token = session.Token();
  if (!token) return Fail(token.error());
  auto list = GetFilesList(session, base::Deadline::None(), *token);
  if (!list) return FailWrap("failed to fetch files list", list.error());
  if (list->code != 200) {
    return Fail(
        api::AnswerError(list->code, fmt::format("failed to get files list: {}", list->error)));
  }
  // Returns ahead of the empty-list branch, so that "no files" never appears in place of a JSON
  // document.
  if (json) return printFilesJson(*document, list->files, name);
  // Holds the outcome instead of returning it from a branch, so that the flush below also happens
  // when the named set was not found.
  Status printed = Ok();
  if (list->files.empty()) {
    *env.out << "no files";
    // A set asked for by name is not there: a script must see that in the status.
    if (!name.empty()) printed = Fail(Error("no files", ErrorKind::kReported));
  } else if (!name.empty()) {
    printed = printFileByName(env, list->files, name);
  } else {
    printFilesList(env, list->files);
  }
  env.out->flush();
  return printed;
}

// `files_name` selects the set and `name` is its new name. A full run makes three requests: the
// list for the lookup, then the fetch and the PUT inside UpdateFiles.
Status updateFilesCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  auto token = session.Token();
  if (!token) return Fail(token.error());
  auto id = findFilesByName(session, *token, files_name);
  if (!id) return Fail(id.error());
  // `name` stays empty without --name, which UpdateFiles takes as no new name.
  auto updated = UpdateFiles(session, base::Deadline::None(), *id, name, path, *token);
  if (!updated) {
    return Fail(Error(fmt::format("failed to update files:{}", updated.error().message()),
                      updated.error()));
  }
  if (updated->code != 200) {
    return Fail(api::AnswerError(updated->code,
                                 fmt::format("failed to update files\nerror: {}", updated->error)));
  }
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("successfully updated files\nFiles:\n{}",
                                 base::ShowControls(updated->data.String())));
  return Ok();
}

// Asks for no confirmation: once the name resolves to an identifier, the DELETE is sent.
Status deleteFilesCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  auto token = session.Token();
  if (!token) return Fail(token.error());
  auto id = findFilesByName(session, *token, files_name);
  if (!id) return Fail(id.error());
  auto deleted = DeleteFiles(session, base::Deadline::None(), *id, *token);
  if (!deleted) return FailWrap("delete files", deleted.error());
  if (deleted->code != 200) {
    return Fail(api::AnswerError(deleted->code,
                                 fmt::format("failed to delete files\nerror:{}", deleted->error)));
  }
  base::PrintColored(env, base::Color::kGreen, "deleted files");
  return Ok();
}

// The flags and arguments hold plain pointers into the four command objects, and the `run`
// closures share ownership of those objects. The closures thus keep the parser's targets alive
// after this function returns, and Run sees the values parsed into the same object. `owns_output`
// is a closure for a similar reason: json is known only after parsing. The session is captured by
// reference and must outlive the returned command.
base::Command FilesCommand(api::RunSession& session) {
  auto add = std::make_shared<addFilesCmd>();
  auto get = std::make_shared<getFilesCmd>();
  auto update = std::make_shared<updateFilesCmd>();
  auto del = std::make_shared<deleteFilesCmd>();
  // Captured by reference in `before_resolve`, so the environment must also outlive the returned
  // command.
  const base::Env& env = session.env();
  return {
      .name = "files",
      .aliases = {"f"},
      .help = "Manage files on the server.",
      .group = "Storage Management",
      .children =
          {
              {.name = "add",
               .help = "add files",
               .flags = {base::BoolFlag(
                             "config", 'c',
                             "Create the storage configuration for the files without asking.",
                             &add->config),
                         base::BoolFlag("no-config", 'C',
                                        "Do not create the storage configuration, and do not ask.",
                                        &add->no_config)},
               .args = {base::TextArg("name", "Name", true, &add->name),
                        base::NamingPath(base::TextArg("path", "Path to files (archive/file)", true,
                                                       &add->path))},
               .run = [add, &session] { return add->Run(session); }},
              {.name = "get",
               .help = "get files",
               .flags = {base::BoolFlag(
                   "json", 0, "Print the file sets (or the one named) as one JSON document.",
                   &get->json)},
               .args = {base::TextArg("name", "File Name", false, &get->name)},
               .run = [get, &session] { return get->Run(session); },
               .owns_output = [get] { return get->json; }},
              {.name = "update",
               .help = "update files",
               .flags = {base::TextFlag("name", 'n', "Name", &update->name)},
               .args = {base::TextArg("files-name", "Files Name", true, &update->files_name),
                        base::NamingPath(base::TextArg("path", "Path to files (archive/file)", true,
                                                       &update->path))},
               .run = [update, &session] { return update->Run(session); }},
              {.name = "delete",
               .help = "delete files",
               .args = {base::TextArg("files-name", "Files Name", true, &del->files_name)},
               .run = [del, &session] { return del->Run(session); }},
          },
      .before_resolve = [&env] { return FilesCmd::BeforeResolve(env); },
  };
}

}  // namespace orvctl::files
