#pragma once

#include <map>
#include <optional>
#include <string>

#include "orvctl/api/records.h"
#include "orvctl/base/ulid.h"

namespace orvctl::jobs {

// What a job request of the listing must show to be the one this run posted.
struct PostedRequest {
  base::Ulid workflow_id;
  // The binaries map as it was posted (after the upload); compared only when the listed record
  // carries its binaries.
  std::map<std::string, std::string> binaries;
};

// How one listing relates to the request being followed.
enum class Sighting {
  kNotYet,     // no request, or still the one shown before the post: ours has not shown yet
  kOurs,       // the request followed (`id`)
  kOther,      // another request stands in its place (`other`): ours waits behind it, or a
               // newer one came after ours
  kAmbiguous,  // a second request that fits as well (`other`): which is ours cannot be told
};

struct MatchStep {
  Sighting sighting = Sighting::kNotYet;
  std::optional<base::Ulid> id;     // the request followed, once known
  std::optional<base::Ulid> other;  // the request shown in its place (kOther, kAmbiguous)
};

// Recognises the request this run follows in the workflow's successive listings, which show one
// request per workflow (running, else queued, else the latest). It never guesses: a request is
// taken for ours only when it differs from the one shown before the post, belongs to the
// workflow and carries the binaries that were posted (when it carries binaries at all); the
// first such request is followed by its id from then on, and a second one that fits as well is
// ambiguous.
class RequestMatcher {
 public:
  // Waits for the request that `posted` describes; `baseline` is the request the workflow
  // showed before the post (nullopt when it showed none).
  RequestMatcher(std::optional<base::Ulid> baseline, PostedRequest posted);
  // Follows the request `id`, known already; any other request is another in its place.
  explicit RequestMatcher(base::Ulid id);

  // Takes the next listing's request for the workflow (nullptr when it shows none).
  MatchStep Next(const api::JobRequest* shown);

  // The request followed, once known.
  const std::optional<base::Ulid>& followed() const { return followed_; }

 private:
  bool fits(const api::JobRequest& shown) const;

  std::optional<base::Ulid> baseline_;
  std::optional<PostedRequest> posted_;
  std::optional<base::Ulid> followed_;
};

}  // namespace orvctl::jobs
