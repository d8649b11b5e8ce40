#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "translate/engines/TranslateLanguage.h"
#include "translate/engines/TranslateWordResult.h"

namespace mivora {

// One translation as an engine hands it back.
struct TranslateResult {
    std::string text;  // the text that was translated
    std::string link;  // a web page that shows this translation
    TranslateLanguage from = kTranslateLanguageAuto;
    TranslateLanguage to = kTranslateLanguageAuto;
    std::optional<TranslateWordResult> wordResult;  // a single word's dictionary entry
    std::vector<std::string> normalResults;         // one element per line or block
    std::string fromSpeakURL;
    std::string toSpeakURL;
    nlohmann::json raw;  // the service's reply as received
};

}  // namespace mivora
