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
    // The application's own "Documents": its data folder, $XDG_DATA_HOME/mivora, else
    // $HOME/.local/share/mivora. Private to the user (0700) once created, never the user's own
    // Documents folder.
    static std::filesystem::path documents();
    // The user's Documents folder (the XDG documents directory, else $HOME/Documents), where
    // earlier versions kept their files.
    static std::filesystem::path oldDocuments();
    static std::filesystem::path logFolder();       // Documents/Log
    static std::filesystem::path audioFolder();     // Documents/Audio
    static std::filesystem::path downloadFolder();  // Documents/Download
    static std::filesystem::path crashFolder();     // Documents/Crash
    static std::filesystem::path dataBaseFile();    // Documents/GDMSqliteDataBase.sqlite
    // WebKit's website data and cache: $XDG_DATA_HOME/mivora/WebKit, $XDG_CACHE_HOME/mivora/WebKit.
    static std::filesystem::path webKitDataFolder();
    static std::filesystem::path webKitCacheFolder();
    // $XDG_CONFIG_HOME/mivora, else $HOME/.config/mivora.
    static std::filesystem::path configFolder();
    // $MIVORA_RESOURCES, else beside the executable (build tree or install prefix).
    static std::filesystem::path resources();

    // Creates the folder and its parents; false (and a log line) when that fails. A folder inside
    // Documents creates Documents first, private to the user.
    static bool ensureFolder(const std::filesystem::path& folder);
    // Creates Documents (0700) when missing and narrows an existing one to 0700.
    static bool ensureDocuments();
    // Once, while there is no Documents yet: moves Log/, Audio/, Crash/, Download/ and the
    // database from the old Documents folder into the new one, and touches nothing else there.
    // Answers whether anything was moved.
    static bool moveFromOldDocuments();
};

}  // namespace mivora
