/*
 * Writes JSON with two-space indents and " : " between name and value, in the order the
 * ordered_json holds. put recurses one depth per nesting level.
 */
#include "voice/streaming/PrettyJson.h"

namespace mivora {

namespace {

void put(std::string& out, const nlohmann::ordered_json& value, int depth) {
    const std::string inner(static_cast<size_t>(depth + 1) * 2, ' ');
    const std::string outer(static_cast<size_t>(depth) * 2, ' ');
    // Empty objects and arrays fall through to the last branch and are written inline as {} and
    // [].
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) out += ",\n";
            first = false;
            // The name is dumped as a JSON string, so quotes and control characters in it are
            // escaped.
            out += inner + nlohmann::json(name).dump() + " : ";
            put(out, member, depth + 1);
        }
        out += "\n" + outer + "}";
    } else if (value.is_array() && !value.empty()) {
        out += "[\n";
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ",\n";
            first = false;
            out += inner;
            put(out, element, depth + 1);
        }
        out += "\n" + outer + "]";
    } else {
        // Bad UTF-8 in a string is replaced instead of throwing.
        out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace

std::string PrettyJson::write(const nlohmann::ordered_json& value) {
    std::string out;
    put(out, value, 0);
    return out;
}

}  // namespace mivora
