/*
 * Maps the model to and from JSON through its field list, with keyId renamed to "id" both ways. A
 * non-object gives an empty model, and any "keyId" in the input is dropped, so {"id":"7"} gives
 * keyId "7".
 */
#include "profiles/keys/SearchCmdModel.h"

namespace mivora {

SearchCmdModel SearchCmdModel::fromJSON(const nlohmann::json& j) {
    SearchCmdModel m;
    if (!j.is_object()) return m;
    nlohmann::json renamed = j;
    renamed.erase("keyId");
    if (j.contains("id")) renamed["keyId"] = j["id"];
    model::fromJson(renamed, m);
    return m;
}

nlohmann::json SearchCmdModel::toJSON() const {
    nlohmann::json j = model::toJson(*this);
    if (j.contains("keyId")) {
        j["id"] = j["keyId"];
        j.erase("keyId");
    }
    return j;
}

}  // namespace mivora
