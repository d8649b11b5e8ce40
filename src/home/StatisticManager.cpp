#include "home/StatisticManager.h"

#include "core/Log.h"

namespace mivora {

void StatisticManager::deviceStatisticWtihState(uint64_t state, const nlohmann::json& datas) {
    // Only the function event has a name and its own data; the others carry the login data,
    // which nothing holds yet.
    const std::string event = state == kFunctionState ? "tovel_event_function" : "";
    const nlohmann::json data = state == kFunctionState ? datas : nlohmann::json::object();
    HXLog("事件统计：{} - {}", event,
          data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace mivora
