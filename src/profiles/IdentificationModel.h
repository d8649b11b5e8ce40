#pragma once

#include <optional>
#include <string>

#include "core/ModelFields.h"

namespace mivora {

// One USB identity of a model. vid and pid are hexadecimal texts, with or without "0x".
struct IdentificationModel {
    std::optional<std::string> reportId;
    std::optional<std::string> vid;
    std::optional<std::string> pid;
    std::optional<std::string> model;  // decimal model number
    std::optional<std::string> usagePage;
    bool rawdata = false;  // the device sends raw microphone data
    std::optional<std::string> name;

    static constexpr auto fields() {
        using T = IdentificationModel;
        return std::make_tuple(model::field("reportId", &T::reportId), model::field("vid", &T::vid),
                               model::field("pid", &T::pid), model::field("model", &T::model),
                               model::field("usagePage", &T::usagePage),
                               model::field("rawdata", &T::rawdata),
                               model::field("name", &T::name));
    }
};

}  // namespace mivora
