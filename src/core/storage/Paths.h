#pragma once

#include <filesystem>

namespace mivora {

// Where the application keeps and finds its files. Every answer is computed from the environment
// at the time of the call, so tests redirect everything through HOME and the XDG variables.
class Paths {
  public:
    static constexpr const char* kAppId = "mivora";
    static constexpr const char* kResourcesEnv = "MIVORA_RESOURCES";

    static std::filesystem::path home();
    // The XDG documents directory, else $HOME/Documents.
    static std::filesystem::path documents();
    static std::filesystem::path logFolder();       // Documents/Log
    static std::filesystem::path audioFolder();     // Documents/Audio
    static std::filesystem::path downloadFolder();  // Documents/Download
    static std::filesystem::path crashFolder();     // Documents/Crash
    // $XDG_CONFIG_HOME/mivora, else $HOME/.config/mivora.
    static std::filesystem::path configFolder();
    // The web engine's website data: $XDG_DATA_HOME/mivora/WebKit (else ~/.local/share/...) and
    // its cache $XDG_CACHE_HOME/mivora/WebKit (else ~/.cache/...). Nothing else lives there.
    static std::filesystem::path webKitDataFolder();
    static std::filesystem::path webKitCacheFolder();
    // $MIVORA_RESOURCES, else beside the executable (build tree or install prefix).
    static std::filesystem::path resources();

    // Creates the folder and its parents; false (and a log line) when that fails.
    static bool ensureFolder(const std::filesystem::path& folder);
};

}  // namespace mivora
