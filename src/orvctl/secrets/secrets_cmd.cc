/*
 * Builds the `secrets` command: `update` sets one secret of a workflow, and `get` lists a
 * workflow's secrets or prints its record as JSON. Parsed flags and arguments land in one struct
 * per subcommand, which that subcommand's run callback then reads. Both runs take a token from the
 * session before they select the workflow with it. After that, update sends the change in a
 * request of its own, while get prints from the record the selection returned. A step that fails
 * ends the run with its error, so the later steps do not happen.
 */
#include "orvctl/secrets/secrets_cmd.h"

#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/api/call.h"
#include "orvctl/api/json.h"
#include "orvctl/base/color.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/utf8.h"
#include "orvctl/jobs/workflow_selector.h"
#include "orvctl/secrets/workflow_secrets.h"

namespace orvctl::secrets {

Status updateSecretsCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  // The service's JSON carries text only: bytes that are not UTF-8 would arrive replaced, so such
  // a key or value is refused before anything is asked or sent.
  if (auto bad = base::InvalidUtf8Offset(key)) {
    // The result is tested for presence and not for its value, so a key whose very first byte is
    // bad is refused too, with offset 0.
    return Fail(
        fmt::format("the secret's key is not valid UTF-8: invalid byte at offset {}", *bad));
  }
  // A value given on the command line shows in `ps` and in shell history; without one it is read
  // from standard input, before anything else reads it for a question.
  std::string secret = value;
  // An empty argument cannot be told from a missing one here, so passing "" also reads standard
  // input. As empty input is refused below, this command cannot set a secret to an empty value.
  if (secret.empty()) {
    auto read = base::ReadInputValue(env, fmt::format("Value of {}: ", key));
    if (!read) return FailWrap("failed to read the value", read.error());
    if (read->empty()) return Fail("failed to read the value: standard input holds no value");
    secret = std::move(*read);
  }
  // Checked on the local copy, so the rule covers a value from the command line and one from
  // standard input alike.
  if (auto bad = base::InvalidUtf8Offset(secret)) {
    return Fail(
        fmt::format("the secret's value is not valid UTF-8: invalid byte at offset {}", *bad));
  }
  auto token = session.Token();
  if (!token) return Fail(token.error());
  auto selected = jobs::SelectWorkflow(session, base::Deadline::None(), project, workflow, *token);
  if (!selected) return Fail(selected.error());
  *env.out << fmt::format("Selected workflow: {}\n", base::ShowControls(selected->name))
           << std::flush;

  // The selected workflow has been named and flushed by now, so the user knows which one was meant
  // even when the update fails.
  api::Response<api::Workflow> envelope;
  auto updated = UpdateWorkflowSecrets(session, base::Deadline::None(), selected->id.String(), key,
                                       secret, *token, envelope);
  // Two levels can fail: here the call itself, and below an answer that arrived but carries a code
  // other than 200 in its envelope. Both messages open with the same words, and the original error
  // is passed along with the new text.
  if (!updated) {
    return Fail(Error(fmt::format("failed to update secret\nerror: {}", updated.error().message()),
                      updated.error()));
  }
  if (envelope.code != 200) {
    return Fail(api::AnswerError(
        envelope.code, fmt::format("failed to update secret\nerror: {}", envelope.error)));
  }
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("successfully updated secret for workflow {}",
                                 base::ShowControls(selected->name)));
  return Ok();
}

Status getSecretsCmd::Run(api::RunSession& session) const {
  // With --json, standard output holds the document alone: the selection asks nothing, and its
  // lists and the dumps go to standard error.
  std::ostream* document =
      json ? &session.SetAsideStandardOutput("--json asks no questions") : session.env().out;
  // Output is set aside before the token and the selection are asked for, since either step may
  // write something.
  const base::Env& env = session.env();
  auto token = session.Token();
  if (!token) return Fail(token.error());
  // For --json the workflow keeps the text it came in, to be printed as the service sent it.
  auto selected = jobs::SelectWorkflow(session, base::Deadline::None(), project, workflow, *token,
                                       json ? api::RawText::kKeep : api::RawText::kDrop);
  if (!selected) {
    return Fail(Error(fmt::format("failed to get workflow: {}", selected.error().message()),
                      selected.error()));
  }
  // This branch returns before the plain listing, so none of the text below can mix with the
  // document. The raw text it reads was kept because the same flag chose kKeep in the selection.
  if (json) {
    auto text = api::KeptDocument(selected->raw);
    if (!text) return FailWrap("failed to read the workflow's text", text.error());
    *document << *text << std::flush;
    return Ok();
  }
  std::ostream& out = *env.out;
  out << fmt::format("Selected workflow: {}\n", base::ShowControls(selected->name));
  // A record without a secrets list and one with an empty list get the same answer. The first test
  // also guards the dereference in the second and in the loop.
  if (!selected->secrets || selected->secrets->empty()) {
    out << "no secrets" << std::flush;
    return Ok();
  }
  out << "Secrets:\n";
  // Numbering starts at 0: secrets A and B print as "0. A" and "1. B".
  for (std::size_t i = 0; i < selected->secrets->size(); ++i) {
    out << fmt::format("{}. {}\n", i, base::ShowControls((*selected->secrets)[i]));
  }
  out << std::flush;
  return Ok();
}

base::Command SecretsCommand(api::RunSession& session) {
  // The flags and arguments below store plain pointers into these two objects. The callbacks hold
  // shared ownership, which keeps the objects alive after this function returns, and a copied
  // callback still reads the same object the parser fills. A callback that captured only a raw
  // pointer would leave those pointers dangling. `session` is captured by reference, so it must
  // outlive the returned command.
  auto update = std::make_shared<updateSecretsCmd>();
  auto get = std::make_shared<getSecretsCmd>();
  return {
      .name = "secrets",
      .aliases = {"s"},
      .help = "Manage secrets of a workflow.",
      .group = "Secrets",
      .children =
          {
              {.name = "update",
               .help = "update secrets",
               .flags = {base::TextFlag("workflow", 'w', "Workflow Name", &update->workflow),
                         base::TextFlag("project", 'p', "Project Name", &update->project)},
               .args = {base::TextArg("key", "Key of the secret", true, &update->key),
                        base::TextArg("value",
                                      "Value of the secret; read from standard input when not "
                                      "given (all of it, one trailing line end removed)",
                                      false, &update->value)},
               .run = [update, &session] { return update->Run(session); }},
              {.name = "get",
               .help = "get secrets",
               .flags = {base::TextFlag("workflow", 'w', "Workflow Name", &get->workflow),
                         base::TextFlag("project", 'p', "Project Name", &get->project),
                         base::BoolFlag("json", 0,
                                        "Print the workflow's record, with its secrets, as one "
                                        "JSON document; needs -w where a workflow would be "
                                        "asked for.",
                                        &get->json)},
               .run = [get, &session] { return get->Run(session); },
               .owns_output = [get] { return get->json; }},
          },
  };
}

}  // namespace orvctl::secrets
