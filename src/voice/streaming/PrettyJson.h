#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace mivora {

// JSON text laid out as the streaming services have always received it: two-space indent, one
// member per line, " : " between name and value, members in the order given.
class PrettyJson {
  public:
    static std::string write(const nlohmann::ordered_json& value);
};

}  // namespace mivora
