#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ModelFields.h"

namespace mivora {

// One tab row of the home window, as stored per model in "FMDBDeviceAiConfigKeys".
struct DeviceConfigModel {
    int64_t deviceNumer = 0;
    std::optional<std::string> tabName;
    std::optional<std::string> tabCode;
    std::optional<std::string> url;  // none for the device tab
    std::optional<std::string> remark;
    std::optional<std::vector<std::string>> mark;  // stored as a JSON list
    std::optional<std::string> tabId;              // "<model>AI_<n>"
    int64_t edited = 0;
    int64_t hidden = 0;
    std::optional<std::string> other;
    std::optional<std::string> encryptParam;

    static constexpr auto fields() {
        using T = DeviceConfigModel;
        return std::make_tuple(model::field("deviceNumer", &T::deviceNumer),
                               model::field("tabName", &T::tabName),
                               model::field("tabCode", &T::tabCode), model::field("url", &T::url),
                               model::field("remark", &T::remark), model::field("mark", &T::mark),
                               model::field("tabId", &T::tabId), model::field("edited", &T::edited),
                               model::field("hidden", &T::hidden), model::field("other", &T::other),
                               model::field("encryptParam", &T::encryptParam));
    }
};

}  // namespace mivora
