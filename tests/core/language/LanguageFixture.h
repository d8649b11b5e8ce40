#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/language/LanguageManger.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"
#include "support/TempHome.h"

namespace mivora::test {

// A store over its own user defaults, a profile held in a map, and either the shipped resources
// or a resources folder the test writes. The test's thread is the main thread.
class LanguageFixture : public ::testing::Test {
  protected:
    LanguageFixture() : defaults("standard", home.root() / "config") {}

    std::unique_ptr<LanguageManger> make(std::filesystem::path resources = Paths::resources()) {
        return std::make_unique<LanguageManger>(LanguageManger::Collaborators{
            defaults,
            [this](const std::string& name) -> std::optional<std::string> {
                profileCalls.push_back({name, std::this_thread::get_id()});
                auto it = profile.find(name);
                if (it == profile.end()) return std::nullopt;
                return it->second;
            },
            std::move(resources), [this] { return preferred; },
            [main = std::this_thread::get_id()] { return std::this_thread::get_id() == main; }});
    }

    // A resources folder holding the given language files (a null document is left out).
    std::filesystem::path writeResources(const nlohmann::json& google, const nlohmann::json& ui) {
        const auto folder = home.root() / "res";
        std::filesystem::create_directories(folder);
        if (!google.is_null()) std::ofstream(folder / "google_language.json") << google.dump();
        if (!ui.is_null()) std::ofstream(folder / "ui_language.json") << ui.dump();
        return folder;
    }

    // Settings as another process would read them from disk.
    std::optional<nlohmann::json> onDisk(const std::string& key) const {
        return UserDefaults("standard", home.root() / "config").objectForKey(key);
    }

    struct Call {
        std::string name;
        std::thread::id thread;
    };

    TempHome home;
    UserDefaults defaults;
    std::map<std::string, std::string> profile{{"asr_languageAndAccent", "main"},
                                               {"translation_toLanguage", "en"},
                                               {"getword_tranToLanguage", "ja"},
                                               {"snapshot_tranToLanguage", "fr"},
                                               {"search_engine", "https://find.test/?q="}};
    std::vector<Call> profileCalls;
    std::vector<std::string> preferred{"zh-Hans-CN"};
};

}  // namespace mivora::test
