#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvctl/api/json.h"
#include "orvctl/api/timestamp.h"
#include "orvctl/base/ulid.h"

// The records exchanged with the service. Read and write them with DecodeJson/EncodeJson/FromJson/
// ToJson (json.h), or as the data of an answer with HTTPRequest/DecodeEnvelope (request.h): fields
// are written in declaration order, keys a record does not know are ignored on reading, a missing
// key or null leaves the field empty, and a value of the wrong type fails the whole decode.
// Lists and maps are optional because the service tells an absent one (null) from an empty one.
namespace orvctl::api {

struct Organization {
  base::Ulid id;
  std::string name;
  bool is_public = false;
  friend bool operator==(const Organization&, const Organization&) = default;
};

struct User {
  base::Ulid id;
  std::string name;
  std::string email;
  std::string pending_email;
  Organization organization;
  std::string role;
  friend bool operator==(const User&, const User&) = default;
};

struct VCSReference {
  std::string provider;
  std::string instance;
  std::string organization;  // omitted when empty
  std::string repository;
  std::string url;
  friend bool operator==(const VCSReference&, const VCSReference&) = default;
};

// Provider name ("github", "gitlab", "gerrit") -> that provider's reference form.
using VCSReferences = std::map<std::string, Json>;

struct EventReport {
  std::string title;
  std::string summary;
  std::string details;
  friend bool operator==(const EventReport&, const EventReport&) = default;
};

struct Event {
  base::Ulid id;
  Time timestamp;
  std::string commit_message;
  std::string commit_hash;
  std::string backlink;
  EventReport report;
  bool failed = false;
  friend bool operator==(const Event&, const Event&) = default;
};

struct Project {
  base::Ulid id;
  bool is_public = false;
  bool is_preset = false;
  VCSReference vcs_reference;
  std::optional<std::vector<Event>> events;
  friend bool operator==(const Project&, const Project&) = default;
};

struct Test {
  base::Ulid id;
  std::string name;
  std::string description;
  bool disabled = false;
  Bytes raw;  // omitted when empty
  friend bool operator==(const Test&, const Test&) = default;
};

struct Picture {
  Time timestamp;
  Bytes data;
  friend bool operator==(const Picture&, const Picture&) = default;
};

struct Step {
  std::string cmd;
  std::string name;
  Bytes logs;
  Picture picture;
  std::string status;
  Bytes error;
  Time start_time;
  Time end_time;
  std::string duration;
  friend bool operator==(const Step&, const Step&) = default;
};

struct Stage {
  std::string name;
  std::string status;
  std::optional<std::vector<Step>> steps;
  friend bool operator==(const Stage&, const Stage&) = default;
};

struct Job;

struct JobRequest {
  base::Ulid id;
  std::string username;
  base::Ulid workflow_id;
  std::string workflow_name;
  std::string project_url;
  std::string back_link;
  std::optional<std::map<std::string, std::string>> binaries;  // omitted when empty
  Bytes info;                                                  // omitted when empty
  std::string status;
  Time start_time;
  std::string duration;
  std::optional<std::vector<Job>> jobs;
  bool rerun = false;
  friend bool operator==(const JobRequest&, const JobRequest&);
};

struct Job {
  base::Ulid id;
  std::optional<JobRequest> request;                           // omitted when absent
  std::string error;                                           // omitted when empty
  std::string report;                                          // omitted when empty
  Bytes info;                                                  // omitted when empty
  std::optional<std::map<std::string, std::string>> binaries;  // omitted when empty
  std::string status;
  base::Ulid dut_id;
  std::string label;
  std::optional<Test> test;                                // omitted when absent
  std::optional<std::vector<Stage>> stages;                // omitted when empty
  std::optional<std::map<std::string, Bytes>> components;  // omitted when empty
  std::optional<std::map<std::string, Bytes>> files;       // omitted when empty
  Time create_time;
  Time start_time;
  Time end_time;
  std::string duration;
  bool rerun = false;
  friend bool operator==(const Job&, const Job&);
};

struct Workflow {
  base::Ulid id;
  User user;
  Project project;
  std::string name;
  std::string description;
  std::string label;
  std::optional<std::vector<Test>> tests;
  bool disabled = false;
  bool is_preset = false;
  std::optional<std::vector<std::string>> secrets;
  // Omitted when absent; its text is kept where the reading asks for it.
  std::optional<Kept<JobRequest>> latest_job_request;
  bool archived = false;  // omitted when false
  friend bool operator==(const Workflow&, const Workflow&) = default;
};

struct ProjectWorkflows {
  Project project;
  std::optional<std::vector<Kept<Workflow>>> workflows;  // each with its text, when kept
  friend bool operator==(const ProjectWorkflows&, const ProjectWorkflows&) = default;
};

}  // namespace orvctl::api
