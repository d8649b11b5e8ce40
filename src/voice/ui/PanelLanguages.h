#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivora {

class LanguageManger;

// What the result panel's two language pop-ups offer and show for a window mode, and the codes
// an opening starts with, all read afresh from the settings and language store.
struct PanelLanguages {
    static constexpr int32_t kDictationList = 2;
    static constexpr int32_t kTargetList = 3;
    static constexpr int32_t kSourceList = 4;

    std::vector<std::string> sourceNames;
    std::string sourceName;
    std::vector<std::string> targetNames;
    std::string targetName;
    std::string fromLanguage;
    std::string toLanguage;
    bool operator==(const PanelLanguages&) const = default;

    // Modes: 0 voice translation, 1 other voice functions, 2 screen OCR, 3 selection
    // translation; any other number is read as 1.
    static PanelLanguages forMode(uint64_t mode, const LanguageManger& store);
    // The list a source name chosen in the pop-up is looked up in.
    static int32_t sourceListOfMode(uint64_t mode) {
        return mode == 2 ? kSourceList : kDictationList;
    }
};

}  // namespace mivora
