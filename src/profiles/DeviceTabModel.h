#pragma once

#include <optional>
#include <string>

#include "core/ModelFields.h"

namespace mivora {

// One AI tab of the home window, as both profile formats write it.
struct DeviceTabModel {
    std::optional<std::string> tabId;
    std::optional<std::string> tabName;
    std::optional<std::string> hidden;  // "1": not shown
    std::optional<std::string> edited;
    std::optional<std::string> remark;
    std::optional<std::string> url;
    std::optional<nlohmann::json> mark;  // a plain list
    std::optional<std::string> encryptParam;

    static constexpr auto fields() {
        using T = DeviceTabModel;
        return std::make_tuple(
            model::field("tabId", &T::tabId), model::field("tabName", &T::tabName),
            model::field("hidden", &T::hidden), model::field("edited", &T::edited),
            model::field("remark", &T::remark), model::field("url", &T::url),
            model::field("mark", &T::mark), model::field("encryptParam", &T::encryptParam));
    }
};

}  // namespace mivora
