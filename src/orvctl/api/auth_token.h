#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace orvctl::api {

// The credentials and addressing of one run, from the run's session (RunSession::Token).
struct AuthToken {
  std::string token;     // access token or API token, sent whole as the Authorization value
  std::string api_url;   // API base URL as given at login
  std::string user_org;  // the user's organisation name

  // "<api_url>/v0/<user_org in lower case>/<segment>/...", the address of reads. The
  // organisation and each segment are percent-encoded as one path segment each, so data such as
  // a name or an identifier cannot add segments, a query or a fragment.
  template <class... Segments>
  std::string PublicURL(const Segments&... segments) const {
    return scopedURL({std::string_view(segments)...}, true);
  }
  // "<api_url>/v0/<segment>/...", the address of writes (no organisation segment), encoded the
  // same way.
  template <class... Segments>
  std::string UnscopedURL(const Segments&... segments) const {
    return scopedURL({std::string_view(segments)...}, false);
  }

 private:
  std::string scopedURL(std::initializer_list<std::string_view> segments, bool with_org) const;
};

}  // namespace orvctl::api
