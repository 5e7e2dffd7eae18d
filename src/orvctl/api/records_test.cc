/*
 * Pins the JSON form of the records, the messages of failed decodes and the text form of times.
 * Two tables drive most of it: one of texts that have to survive a round trip, one of faulty texts
 * with the message each must give. The remaining tests compare the two ways of reading a record,
 * directly from text and through a parsed value, and check that an answer can keep the source text
 * of a nested request. The last one holds the reader to its nesting limit on input far deeper than
 * a call stack could follow.
 */
#include "orvctl/api/records.h"

#include <gtest/gtest.h>

#include "orvctl/api/call.h"
#include "tests/support/record_round_trip.h"

namespace orvctl::api {
namespace {

// The id in its 26-character text form. The raw JSON literals below repeat it in full, since a
// constant can't be spliced into them.
constexpr char kId1[] = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

using orvctl::testing::RoundTrip;

// The texts are spelled as the encoder writes them: no spaces, keys in table order, omitted fields
// left out. Adding, moving or renaming a field therefore means editing each text that contains the
// record, nested uses included.
TEST(Records, RoundTripKeepsEveryEncoding) {
  // Several cases come in pairs, because the difference between null and empty has to survive:
  // events as null and as [], bytes as null in a picture's data and as "" in a job's files. The
  // times keep their own offset and fraction, so 12:30:45.000000001+02:00 must not be turned into
  // UTC or shortened.
  orvctl::testing::ExpectRoundTrips({
      {"user", RoundTrip<User>,
       R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","name":"Ada","email":"ada@example.com","pending_email":"","organization":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAW","name":"Acme","is_public":true},"role":"admin"})"},
      {"project with events", RoundTrip<Project>,
       R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","is_public":false,"is_preset":true,"vcs_reference":{"provider":"github","instance":"github.com","organization":"acme","repository":"fw","url":"https://github.com/acme/fw"},"events":[{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","timestamp":"2024-03-01T12:30:45.123Z","commit_message":"m","commit_hash":"abc","backlink":"https://x","report":{"title":"t","summary":"s","details":"d"},"failed":true}]})"},
      {"project without organization, events null", RoundTrip<Project>,
       R"({"id":"00000000000000000000000000","is_public":false,"is_preset":false,"vcs_reference":{"provider":"gerrit","instance":"g","repository":"r","url":"u"},"events":null})"},
      {"project with empty events", RoundTrip<Project>,
       R"({"id":"00000000000000000000000000","is_public":true,"is_preset":false,"vcs_reference":{"provider":"","instance":"","repository":"","url":""},"events":[]})"},
      {"event times", RoundTrip<Event>,
       R"({"id":"00000000000000000000000000","timestamp":"2024-03-01T12:30:45.000000001+02:00","commit_message":"","commit_hash":"","backlink":"","report":{"title":"","summary":"","details":""},"failed":false})"},
      {"zero time", RoundTrip<Picture>, R"({"timestamp":"0001-01-01T00:00:00Z","data":null})"},
      {"picture bytes", RoundTrip<Picture>,
       R"({"timestamp":"1999-12-31T23:59:59.5-07:30","data":"AAEC/w=="})"},
      {"workflow", RoundTrip<Workflow>,
       R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","user":{"id":"00000000000000000000000000","name":"","email":"","pending_email":"","organization":{"id":"00000000000000000000000000","name":"","is_public":false},"role":""},"project":{"id":"00000000000000000000000000","is_public":false,"is_preset":false,"vcs_reference":{"provider":"","instance":"","repository":"","url":""},"events":null},"name":"smoke","description":"d","label":"x86","tests":[{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","name":"boot","description":"","disabled":true,"raw":"aGVsbG8="},{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","name":"no raw","description":"","disabled":false}],"disabled":false,"is_preset":false,"secrets":["A","B"],"latest_job_request":{"id":"00000000000000000000000000","username":"u","workflow_id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","workflow_name":"smoke","project_url":"p","back_link":"b","binaries":{"Binary":"/a","Data":"/b"},"info":"e30=","status":"running","start_time":"2024-01-01T00:00:00Z","duration":"1s","jobs":null,"rerun":true},"archived":true})"},
      {"workflow with nothing optional", RoundTrip<Workflow>,
       R"({"id":"00000000000000000000000000","user":{"id":"00000000000000000000000000","name":"","email":"","pending_email":"","organization":{"id":"00000000000000000000000000","name":"","is_public":false},"role":""},"project":{"id":"00000000000000000000000000","is_public":false,"is_preset":false,"vcs_reference":{"provider":"","instance":"","repository":"","url":""},"events":null},"name":"","description":"","label":"","tests":null,"disabled":false,"is_preset":false,"secrets":null})"},
      {"job", RoundTrip<Job>, R"({"id":"00000000000000000000000000","request":{"id":"00000000000000000000000000","username":"","workflow_id":"00000000000000000000000000","workflow_name":"","project_url":"","back_link":"","status":"","start_time":"0001-01-01T00:00:00Z","duration":"","jobs":[],"rerun":false},"error":"boom","report":"r","info":"aQ==","binaries":{"k":"v"},"status":"done","dut_id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","label":"l","test":{"id":"00000000000000000000000000","name":"t","description":"","disabled":false},"stages":[{"name":"s","status":"ok","steps":[{"cmd":"c","name":"n","logs":"bG9n","picture":{"timestamp":"0001-01-01T00:00:00Z","data":null},"status":"ok","error":null,"start_time":"0001-01-01T00:00:00Z","end_time":"0001-01-01T00:00:00Z","duration":"0s"}]}],"components":{"c":"AA=="},"files":{"f":""},"create_time":"2024-01-01T00:00:00Z","start_time":"0001-01-01T00:00:00Z","end_time":"0001-01-01T00:00:00Z","duration":"","rerun":false})"},
      {"job with nothing optional", RoundTrip<Job>,
       R"({"id":"00000000000000000000000000","status":"","dut_id":"00000000000000000000000000","label":"","create_time":"0001-01-01T00:00:00Z","start_time":"0001-01-01T00:00:00Z","end_time":"0001-01-01T00:00:00Z","duration":"","rerun":false})"},
      {"project workflows", RoundTrip<ProjectWorkflows>,
       R"({"project":{"id":"00000000000000000000000000","is_public":false,"is_preset":false,"vcs_reference":{"provider":"","instance":"","repository":"","url":""},"events":null},"workflows":[]})"},
      {"envelope with list", RoundTrip<Response<std::vector<api::Test>>>,
       R"({"code":200,"data":[{"id":"00000000000000000000000000","name":"","description":"","disabled":false}]})"},
      {"envelope with error only", RoundTrip<Response<std::vector<api::Test>>>,
       R"({"code":500,"error":"boom"})"},
      {"envelope with empty data", RoundTrip<Response<EmptyResponse>>, R"({"code":201,"data":{}})"},
      {"envelope with text", RoundTrip<Response<std::string>>, R"({"code":200,"data":"tok"})"},
  });
}

// The lenient side of decoding: incomplete or extended answers still give a usable record. The
// next test holds the strict side.
TEST(Records, MissingUnknownAndNullKeysDecodeToEmptyValues) {
  // Covers three situations at once: extra is an unknown key with nested content that has to be
  // skipped, url is present but null, and events is missing.
  auto project = DecodeJson<Project>(
      R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","extra":{"deep":[1]},"vcs_reference":{"provider":"github","url":null}})");
  ASSERT_TRUE(project.has_value()) << project.error().message();
  EXPECT_EQ(project->id.String(), kId1);
  EXPECT_EQ(project->vcs_reference.provider, "github");
  EXPECT_EQ(project->vcs_reference.organization, "");
  EXPECT_EQ(project->vcs_reference.url, "");
  // A missing list leaves the optional unset; it does not become an empty vector.
  EXPECT_FALSE(project->events.has_value());

  auto test = DecodeJson<api::Test>(R"({"name":"t"})");
  ASSERT_TRUE(test.has_value());
  EXPECT_TRUE(test->raw.empty());
  // A missing id gives the zero id. That differs from an id given as "", which fails the decode in
  // the next test.
  EXPECT_TRUE(test->id.IsZero());
  // A default time is the zero time, 0001-01-01T00:00:00Z, and not the 1970 epoch.
  EXPECT_TRUE(Event{}.timestamp.IsZero());

  auto with_raw = DecodeJson<api::Test>(R"({"raw":"aGVsbG8="})");
  ASSERT_TRUE(with_raw.has_value());
  // The member holds the decoded bytes; base64 exists only in the JSON text.
  EXPECT_EQ(with_raw->raw.value, "hello");
}

// One wrong value anywhere, even in a nested record or a list element, fails the decode instead of
// leaving that field empty.
TEST(Records, WrongValuesFailTheWholeDecode) {
  // The messages name the fault but not the field. Length decides the id cases: 0, 5 and 27
  // characters are all refused where 26 are needed. The two integer cases fail at different
  // checks: 200.5 is a number but not a whole one, while "200" is already of the wrong type, since
  // text is not converted.
  orvctl::testing::ExpectDecodeFailures({
      {"empty id", RoundTrip<User>, R"({"id":""})", "ulid: bad data size when unmarshaling"},
      {"short nested id", RoundTrip<Workflow>, R"({"project":{"id":"01ARZ"}})",
       "ulid: bad data size when unmarshaling"},
      {"id in a list", RoundTrip<std::vector<Project>>, R"([{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAVX"}])",
       "ulid: bad data size when unmarshaling"},
      {"number for text", RoundTrip<User>, R"({"name":5})", "type must be string, but is number"},
      {"text for bool", RoundTrip<Organization>, R"({"is_public":"yes"})",
       "type must be boolean, but is string"},
      {"object for list", RoundTrip<Project>, R"({"events":{}})",
       "type must be array, but is object"},
      {"list for record", RoundTrip<Project>, R"({"vcs_reference":[]})",
       "type must be object, but is array"},
      {"top-level list", RoundTrip<User>, R"([])", "type must be object, but is array"},
      {"text for map", RoundTrip<JobRequest>, R"({"binaries":"x"})",
       "type must be object, but is string"},
      {"bad time", RoundTrip<Event>, R"({"timestamp":"yesterday"})",
       "parsing time \"yesterday\": not in RFC 3339 form"},
      {"bad base64", RoundTrip<api::Test>, R"({"raw":"!!!!"})",
       "illegal base64 data at input byte 0"},
      {"fraction for integer", RoundTrip<Response<EmptyResponse>>, R"({"code":200.5})",
       "number 200.5 is not an integer"},
      {"text for integer", RoundTrip<Response<EmptyResponse>>, R"({"code":"200"})",
       "type must be number, but is string"},
      {"text for empty data", RoundTrip<Response<EmptyResponse>>, R"({"data":"x"})",
       "type must be object, but is string"},
  });
}

TEST(Records, BrokenJsonGivesTheReadersMessage) {
  auto decoded = DecodeJson<User>("<html>");
  ASSERT_FALSE(decoded.has_value());
  // Positions in reader messages count from 1, so the very first character is byte 1.
  EXPECT_EQ(decoded.error().message(), "invalid JSON at byte 1: expected a value");
  // Only the first value counts.
  auto first = DecodeJson<User>(R"({"name":"a"} trailing {)");
  // The broken text after the closing brace is not an error, so a successful decode does not prove
  // that the whole input was valid JSON.
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->name, "a");
}

// Records read straight from the text are those decoded from the parsed value, failures
// included: repeated keys (the last counts), several faults (the first field of the table, and
// the reader's message before any), values skipped after a fault.
TEST(Records, ReadingTheTextOnceDecodesAsTheParsedValue) {
  // In the fourth case role comes first in the text, but id comes first in User's table, so the id
  // fault is the one to report. In the sixth, name already has the wrong type, yet the syntax
  // error further on takes precedence. A reader working straight from the text therefore can't
  // stop at the first fault it meets.
  const std::string cases[] = {
      R"({"name":"a","name":"b","organization":{"name":"x"},"organization":{"is_public":true}})",
      R"({"name":5,"name":"ok"})",
      R"({"name":"ok","name":5})",
      R"({"role":7,"id":"short"})",
      R"({"id":"short","extra":[1,2,{"x":[]}],"name":3})",
      R"({"name":5,"extra":[1,}})",
      R"({"organization":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","name":[1,2]},"email":{}})",
      R"({"name":"\ud800x","email":"\u00e9"} rest)",
      R"(null)",
      R"([{"name":"list"}])",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    auto pulled = DecodeJson<User>(text);
    User tree;
    auto parsed = ParseJson(text);
    // A syntax error has no value to decode, so it is carried over as the result of this path.
    // Both kinds of failure can then be compared with the direct reading in the same way.
    Status decoded = parsed ? FromJson(std::move(*parsed), tree) : Fail(parsed.error());
    // Has to be an ASSERT: the branches below read the value or the error of both results, which
    // is only valid when they agree on success.
    ASSERT_EQ(pulled.has_value(), decoded.has_value());
    if (decoded) {
      EXPECT_EQ(*pulled, tree);
    } else {
      EXPECT_EQ(pulled.error().message(), decoded.error().message());
    }
  }
}

// A listing can keep each workflow's latest request exactly as the service sent it.
TEST(Records, AnAnswerKeepsTheTextOfRequestsWhenAsked) {
  // The odd spacing, the unknown key and the number 1.50 would not survive decoding and encoding
  // again, so only a copy of the source text can match.
  const std::string request =
      R"({"status" : "running", "extra": [1.50, {"k": null}], "jobs": null})";
  const std::string body = R"({"code":200,"data":[{"workflows":[{"latest_job_request":)" + request +
                           R"(},{"latest_job_request":null}]}]})";
  // Both modes run over the same body, to show that keeping the text changes nothing in the
  // decoded fields.
  for (RawText raw : {RawText::kKeep, RawText::kDrop}) {
    Response<std::vector<ProjectWorkflows>> envelope;
    ASSERT_TRUE(DecodeEnvelope(body, envelope, raw).has_value());
    const auto& workflows = *envelope.data.at(0).workflows;
    ASSERT_TRUE(workflows.at(0).latest_job_request.has_value());
    EXPECT_EQ(workflows[0].latest_job_request->status, "running");
    // When the text is dropped, raw is empty although the request itself was decoded.
    EXPECT_EQ(workflows[0].latest_job_request->raw, raw == RawText::kKeep ? request : "");
    // A null request leaves the optional unset in both modes, rather than holding a record whose
    // text is "null".
    EXPECT_FALSE(workflows.at(1).latest_job_request.has_value());
  }
}

// Each row is checked in both directions, formatting the time and parsing the text back.
TEST(Records, TimeText) {
  struct Case {
    Time time;
    // The rows give seconds since 1970 in UTC, nanoseconds, and the offset in seconds. The offset
    // only shifts the displayed clock: 1709296245 is 12:30:45 in UTC, so with -3600 it reads
    // 11:30:45-01:00. Fractions lose their trailing zeros, so 120 nanoseconds become .00000012.
    std::string text;
  } cases[] = {
      {Time{}, "0001-01-01T00:00:00Z"},
      {Time{0, 0, 0}, "1970-01-01T00:00:00Z"},
      {Time{1709296245, 500000000, 0}, "2024-03-01T12:30:45.5Z"},
      {Time{1709296245, 120, -3600}, "2024-03-01T11:30:45.00000012-01:00"},
      {Time{-1, 0, 0}, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto text = FormatRFC3339(c.time);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
    auto parsed = ParseRFC3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(*parsed, c.time);
  }
  // In turn: a day that does not exist, hour 24, no zone, a space in place of T, a point without
  // digits, an offset without a colon, and text after the end.
  for (const char* bad : {"2024-02-30T00:00:00Z", "2024-01-01T24:00:00Z", "2024-01-01T00:00:00",
                          "2024-01-01 00:00:00Z", "2024-01-01T00:00:00.Z",
                          "2024-01-01T00:00:00+0100", "2024-01-01T00:00:00Zjunk"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseRFC3339(bad).has_value());
  }
  // About 2218 years before 1970 lies before year 0, which the four-digit year can't express, so
  // formatting reports an error.
  EXPECT_FALSE(FormatRFC3339(Time{-70000000000, 0, 0}).has_value());
}

TEST(Envelope, NestingIsBoundedWithoutRecursing) {
  // Deep enough to exhaust the stack of any recursive walk.
  const size_t depth = 200000;
  // Neither key belongs to the envelope, so this also shows that the limit holds inside values
  // that are skipped.
  std::string deep =
      "{\"token\":\"s1\",\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  Response<User> envelope;
  auto decoded = DecodeEnvelope(deep, envelope);
  ASSERT_FALSE(decoded.has_value());
  // The 18 bytes before the first bracket put it at byte 19. The object is level 1, so 511
  // brackets reach level 512 at byte 529, and the next one, at byte 530, is too deep.
  EXPECT_EQ(decoded.error().message(), "invalid JSON at byte 530: nesting deeper than 512 levels");
  // The deepest accepted nesting still reads.
  std::string limit = std::string(json::kMaxJsonDepth, '[') + std::string(json::kMaxJsonDepth, ']');
  // Without an outer object, the brackets alone may use all the levels; the extra pair in the next
  // check goes one over.
  EXPECT_TRUE(ParseJson(limit).has_value());
  EXPECT_FALSE(ParseJson("[" + limit + "]").has_value());
  // The first value still stops the reader; what follows is not judged.
  EXPECT_TRUE(ParseJson("{} " + std::string(depth, '[')).has_value());
}

}  // namespace
}  // namespace orvctl::api
