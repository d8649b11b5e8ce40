#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ModelFields.h"

namespace mivora {

// What the database layer reads of a record type: its fields, by the record's own field list.
class GDMSqliteTool {
  public:
    // The record type's field names in declaration order.
    template <model::Model T>
    static std::vector<std::string> allPropertyNamesFieldNameModel() {
        return model::fieldNames<T>();
    }
    template <model::Model T>
    static std::vector<std::string> allPropertyNamesFieldNameModel(const T&) {
        return model::fieldNames<T>();
    }

    // Field name -> stored text for every field that has a value, in declaration order.
    template <model::Model T>
    static std::vector<std::pair<std::string, std::string>> propertiesApsFieldNameModel(
        const T& model) {
        return model::fieldTexts(model);
    }

    // A uniformly drawn number in from...to (both included); from itself when to < from.
    static int32_t getRandomNumber(int32_t from, int32_t to);
};

}  // namespace mivora
