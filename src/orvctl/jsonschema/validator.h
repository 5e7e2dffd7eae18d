#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/json/json_value.h"
#include "orvctl/json/location.h"

namespace orvctl::jsonschema {

// A JSON Schema draft-07 validator of our own: no packaged validator gives the violation texts,
// their order and the closest-alternative rule of anyOf/oneOf that our output is defined by.

// One finding: where in the document, the key concerned where the keyword names one, and what is
// wrong there.
struct Violation {
  // The steps to the value the keyword was checked on.
  json::Location location;
  // The key of that value (an object) the keyword names: the missing key of "required" or
  // "dependencies", the key that "additionalProperties" or "propertyNames" rejects.
  std::optional<std::string> key;
  std::string description;

  // The location as validators write it: "(root)", or its steps joined by ".".
  std::string Field() const { return json::LocationText(location); }
  bool operator==(const Violation&) const = default;
};

struct SchemaNode;
struct SchemaPoolData;

// A compiled schema. Validating does no schema parsing and no regex compilation. It keeps the
// pool's compiled data alive, so it may outlive the SchemaPool object.
class CompiledSchema {
 public:
  // The violations of `document` in evaluation order, empty when it is valid. Fails only when
  // the document nests too deeply for the schema to be followed.
  Result<std::vector<Violation>> Validate(const json::JsonValue& document) const;
  // The same for JSON text; fails as well when `json` is not JSON.
  Result<std::vector<Violation>> ValidateJson(std::string_view json) const;

 private:
  friend class SchemaPool;
  CompiledSchema(std::shared_ptr<const SchemaPoolData> data, const SchemaNode* root)
      : data_(std::move(data)), root_(root) {}
  std::shared_ptr<const SchemaPoolData> data_;
  const SchemaNode* root_;
};

// Schema documents addressed by URI, from which schemas are compiled. References resolve only
// within the pool: nothing is ever read from disk or the network.
class SchemaPool {
 public:
  SchemaPool();
  ~SchemaPool();
  SchemaPool(SchemaPool&&) noexcept;
  SchemaPool& operator=(SchemaPool&&) noexcept;

  // Registers the schema document `text` under `name`, resolved like a reference (so
  // "transport.json" is found by "$ref": "transport.json" from any bare-named document), and
  // under every "$id" inside it. Fails when `text` is not JSON or a name is already taken by
  // another schema.
  Status Add(std::string_view name, std::string_view text);
  // As above, for an already parsed document (parsed with json::KeyOrder::kText).
  Status Add(std::string_view name, json::JsonValue document);

  // Compiles the schema that `ref` names ("schema.json", "x.json#/definitions/y") with all it
  // references. Fails for a reference that resolves to nothing in the pool, a reference cycle
  // that never reaches a schema, or a keyword with an invalid value.
  Result<CompiledSchema> Compile(std::string_view ref);

 private:
  std::shared_ptr<SchemaPoolData> data_;
};

}  // namespace orvctl::jsonschema
