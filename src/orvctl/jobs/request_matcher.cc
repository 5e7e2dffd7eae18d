/*
 * Decides, listing by listing, whether the request shown is the one to follow; `followed_` is the
 * state kept between calls, and once set it never changes.
 */
#include "orvctl/jobs/request_matcher.h"

#include <utility>

namespace orvctl::jobs {

RequestMatcher::RequestMatcher(std::optional<base::Ulid> baseline, PostedRequest posted)
    : baseline_(baseline), posted_(std::move(posted)) {}

RequestMatcher::RequestMatcher(base::Ulid id) : followed_(id) {}

bool RequestMatcher::fits(const api::JobRequest& shown) const {
  // Without `posted_` the id was known from the start, so nothing else can fit. An empty
  // `baseline_` equals no id.
  if (!posted_ || shown.id == baseline_) return false;
  if (shown.workflow_id != posted_->workflow_id) return false;
  return !shown.binaries || *shown.binaries == posted_->binaries;
}

MatchStep RequestMatcher::Next(const api::JobRequest* shown) {
  MatchStep step{.id = followed_};
  if (shown == nullptr) return step;
  if (followed_ && shown->id == *followed_) {
    step.sighting = Sighting::kOurs;
    return step;
  }
  // Holds only until a request is followed; after that the baseline counts as another in its
  // place.
  if (!followed_ && shown->id == baseline_) return step;
  if (fits(*shown)) {
    if (!followed_) {
      followed_ = shown->id;
      step.id = followed_;
      step.sighting = Sighting::kOurs;
      return step;
    }
    step.sighting = Sighting::kAmbiguous;
    step.other = shown->id;
    return step;
  }
  step.sighting = Sighting::kOther;
  step.other = shown->id;
  return step;
}

}  // namespace orvctl::jobs
