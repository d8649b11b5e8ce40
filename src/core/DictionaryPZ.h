#pragma once

#include <map>
#include <optional>

namespace mivora::pz {

// Values become keys and keys values; empty when two keys share an equal value, since one of
// them would be lost.
template <class Map>
std::optional<std::map<typename Map::mapped_type, typename Map::key_type>>
pz_reverseKeysAndObjectsDictionary(const Map& dictionary) {
    std::map<typename Map::mapped_type, typename Map::key_type> out;
    for (const auto& [key, value] : dictionary) {
        if (!out.emplace(value, key).second) return std::nullopt;
    }
    return out;
}

}  // namespace mivora::pz
