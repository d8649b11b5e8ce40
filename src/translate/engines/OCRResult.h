#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "translate/engines/TranslateLanguage.h"

namespace mivora {

struct OCRText {
    std::string text;            // one recognised line or block
    std::string translatedText;  // its translation; empty when the service gave none
};

struct OCRResult {
    TranslateLanguage from = kTranslateLanguageAuto;
    TranslateLanguage to = kTranslateLanguageAuto;
    std::vector<OCRText> texts;
    std::string mergedText;  // the whole recognised text
    nlohmann::json raw;      // the service's reply
};

}  // namespace mivora
