#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>

#include "core/ModelFields.h"

namespace mivora {

// One voice command: an application command made from the installed applications, or a keyword
// row of "FMDBCustomizeCmdList". The fields are the table's columns, in order; in JSON keyId
// travels as "id".
struct SearchCmdModel {
    std::optional<std::string> cmdType;
    std::optional<std::string> customCmd;
    std::optional<std::string> customName;
    std::optional<std::string> cmdWord;
    std::optional<std::string> keyId;
    std::optional<std::string> content;
    std::optional<std::string> keyword;
    std::optional<std::string> keywordType;
    std::optional<std::string> keywordTypeDesc;

    static constexpr const char* kTableName = "FMDBCustomizeCmdList";

    static constexpr auto fields() {
        using T = SearchCmdModel;
        return std::make_tuple(
            model::field("cmdType", &T::cmdType), model::field("customCmd", &T::customCmd),
            model::field("customName", &T::customName), model::field("cmdWord", &T::cmdWord),
            model::field("keyId", &T::keyId), model::field("content", &T::content),
            model::field("keyword", &T::keyword), model::field("keywordType", &T::keywordType),
            model::field("keywordTypeDesc", &T::keywordTypeDesc));
    }

    // JSON with keyId under "id".
    static SearchCmdModel fromJSON(const nlohmann::json& j);
    nlohmann::json toJSON() const;
};

}  // namespace mivora
