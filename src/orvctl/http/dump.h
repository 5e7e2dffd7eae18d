#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/http_client.h"
#include "orvctl/http/multipart.h"

namespace orvctl::http {

// What credentials are replaced with in dumps.
inline constexpr std::string_view kMask = "****";

// `request` as HTTP/1.1 text: request line, Host, the headers, an empty line and (with
// `with_body`) the body. Credentials are masked: the Authorization and Proxy-Authorization
// values, every Cookie and Set-Cookie value, and in a JSON body the values of "password", "token",
// "access_token" and "refresh_token" at any depth. A streamed body is never included.
std::string RenderRequest(const base::HttpRequest& request, bool with_body);
// `response` as HTTP/1.1 text, masking the same headers and JSON keys as RenderRequest.
std::string RenderResponse(const base::HttpResponse& response, bool with_body);

// Prints "Request:\n<text>" in blue to env.out. Rendering works on copies and cannot fail, so
// this always succeeds; the Status keeps call sites uniform.
Status DumpRequest(const base::Env& env, const base::HttpRequest& request, bool with_body);
// `request`, whose streamed body is `body`, as RenderRequest shows it with the body's outline
// (MultipartWriter::Outline) in place of the body: field values masked like a JSON body, each
// file's content replaced by one line naming the file and its size. Nothing of the body is read,
// so the request still streams when it is sent.
std::string RenderMultipartRequest(const base::HttpRequest& request, const MultipartWriter& body);
// Prints "Request:\n<text>" of RenderMultipartRequest in blue to env.out. Always succeeds.
Status DumpMultipartRequest(const base::Env& env, const base::HttpRequest& request,
                            const MultipartWriter& body);
// Prints "Response:\n<text>" in blue to env.out, its control characters shown in a visible form
// (base::ShowControls). Always succeeds, like DumpRequest.
Status DumpResponse(const base::Env& env, const base::HttpResponse& response, bool with_body);

}  // namespace orvctl::http
