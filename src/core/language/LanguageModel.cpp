/*
 * Builds LanguageModel values: each factory passes the display name through the interface-language
 * lookup, copies the given service codes unchanged and leaves every code it does not take as none.
 */
#include "core/language/LanguageModel.h"

#include "core/language/PWLLocalizedString.h"

namespace mivora {

namespace {

// A lookup given by the caller wins. Without one, the name goes through the interface-language
// table, which gives the text back unchanged when it has no entry.
std::string localized(const std::string& text, const LanguageModel::Localize& localize) {
    return localize ? localize(text) : PWLLocalizedString::pwlAppLocalizedString(text);
}

}  // namespace

LanguageModel LanguageModel::initWithLanguageSystemAiuiIflyGoogle(
    const std::string& language, const std::string& system, const std::string& aiui,
    const std::string& ifly, const std::string& google, const Localize& localize) {
    // Fields not assigned below keep their none default.
    LanguageModel model;
    model.language = localized(language, localize);
    model.system = system;
    model.aiui = aiui;
    model.ifly = ifly;
    model.google = google;
    return model;
}

LanguageModel LanguageModel::initWithLanguageBaidu(const std::string& language,
                                                   const std::string& baidu,
                                                   const Localize& localize) {
    LanguageModel model;
    model.language = localized(language, localize);
    model.baidu = baidu;
    return model;
}

LanguageModel LanguageModel::initWithLanguageSystem(const std::string& language,
                                                    const std::string& system,
                                                    const Localize& localize) {
    LanguageModel model;
    model.language = localized(language, localize);
    model.system = system;
    return model;
}

}  // namespace mivora
