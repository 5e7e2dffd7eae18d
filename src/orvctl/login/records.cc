#include "orvctl/login/records.h"

#include <tuple>

#include "orvctl/api/json_codec.h"
#include "orvctl/api/record_fields.h"

namespace orvctl::login {

using api::Field;

// The field tables: key, member and omit rule of every record, in the order they are written.

constexpr auto recordFields(const Auth*) {
  return std::tuple{Field{"token", &Auth::token}, Field{"user", &Auth::user}};
}

constexpr auto recordFields(const PostLoginRequest*) {
  return std::tuple{Field{"email", &PostLoginRequest::email},
                    Field{"password", &PostLoginRequest::password}};
}

constexpr auto recordFields(const PostRefreshRequest*) {
  return std::tuple{Field{"refresh_token", &PostRefreshRequest::refresh_token}};
}

}  // namespace orvctl::login

namespace orvctl::api {

ORVCTL_RECORD_JSON(login::Auth)
ORVCTL_RECORD_JSON(login::PostLoginRequest)
ORVCTL_RECORD_JSON(login::PostRefreshRequest)

}  // namespace orvctl::api
