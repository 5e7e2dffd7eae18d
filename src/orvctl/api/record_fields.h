#pragma once

// The field tables of the records that records of other folders hold (a workflow's project, a
// login answer's user): key, member and omit rule, in the order they are written. Only .cc files
// that declare records include this, beside json_codec.h.

#include <tuple>

#include "orvctl/api/json_codec.h"
#include "orvctl/api/records.h"

namespace orvctl::api {

constexpr auto recordFields(const Organization*) {
  return std::tuple{Field{"id", &Organization::id}, Field{"name", &Organization::name},
                    Field{"is_public", &Organization::is_public}};
}

constexpr auto recordFields(const User*) {
  return std::tuple{Field{"id", &User::id},
                    Field{"name", &User::name},
                    Field{"email", &User::email},
                    Field{"pending_email", &User::pending_email},
                    Field{"organization", &User::organization},
                    Field{"role", &User::role}};
}

constexpr auto recordFields(const VCSReference*) {
  return std::tuple{
      Field{"provider", &VCSReference::provider}, Field{"instance", &VCSReference::instance},
      Field{"organization", &VCSReference::organization, Omit::kEmpty},
      Field{"repository", &VCSReference::repository}, Field{"url", &VCSReference::url}};
}

constexpr auto recordFields(const EventReport*) {
  return std::tuple{Field{"title", &EventReport::title}, Field{"summary", &EventReport::summary},
                    Field{"details", &EventReport::details}};
}

constexpr auto recordFields(const Event*) {
  return std::tuple{Field{"id", &Event::id},
                    Field{"timestamp", &Event::timestamp},
                    Field{"commit_message", &Event::commit_message},
                    Field{"commit_hash", &Event::commit_hash},
                    Field{"backlink", &Event::backlink},
                    Field{"report", &Event::report},
                    Field{"failed", &Event::failed}};
}

constexpr auto recordFields(const Project*) {
  return std::tuple{Field{"id", &Project::id}, Field{"is_public", &Project::is_public},
                    Field{"is_preset", &Project::is_preset},
                    Field{"vcs_reference", &Project::vcs_reference},
                    Field{"events", &Project::events}};
}

}  // namespace orvctl::api
