#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace mivora {

// Usage statistics: no page receives them yet, so a report is only logged.
class StatisticManager {
  public:
    static constexpr uint64_t kFunctionState = 2;

    static void deviceStatisticWtihState(uint64_t state, const nlohmann::json& datas);
};

}  // namespace mivora
