#include "core/storage/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "core/Log.h"

namespace fs = std::filesystem;

namespace mivora {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs ("$HOME/..." or an absolute path).
fs::path documentsFromUserDirs(const fs::path& configHome, const fs::path& homeDir) {
    std::ifstream in(configHome / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) {
            std::string rest = value.substr(5);
            if (rest.empty() || rest == "/")
                return {};  // the home folder itself: not a real choice
            return homeDir / rest.substr(rest.front() == '/' ? 1 : 0);
        }
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

fs::path xdgHome(const char* variable, const char* fallback) {
    std::string xdg = env(variable);
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    return Paths::home() / fallback;
}

fs::path configHome() {
    std::string xdg = env("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    return Paths::home() / ".config";
}

}  // namespace

fs::path Paths::home() {
    std::string h = env("HOME");
    if (!h.empty()) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path Paths::documents() {
    std::string xdg = env("XDG_DOCUMENTS_DIR");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    fs::path fromFile = documentsFromUserDirs(configHome(), home());
    if (!fromFile.empty()) return fromFile;
    return home() / "Documents";
}

fs::path Paths::logFolder() {
    return documents() / "Log";
}
fs::path Paths::audioFolder() {
    return documents() / "Audio";
}
fs::path Paths::downloadFolder() {
    return documents() / "Download";
}
fs::path Paths::crashFolder() {
    return documents() / "Crash";
}
fs::path Paths::configFolder() {
    return configHome() / kAppId;
}

fs::path Paths::webKitDataFolder() {
    return xdgHome("XDG_DATA_HOME", ".local/share") / kAppId / "WebKit";
}
fs::path Paths::webKitCacheFolder() {
    return xdgHome("XDG_CACHE_HOME", ".cache") / kAppId / "WebKit";
}

fs::path Paths::resources() {
    std::string overridden = env(kResourcesEnv);
    if (!overridden.empty()) return overridden;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = exe.parent_path();
        for (const fs::path& candidate :
             {dir / "resources", dir.parent_path() / "share" / kAppId / "resources"}) {
            if (fs::is_directory(candidate, ec)) return candidate;
        }
    }
    return MIVORA_SOURCE_RESOURCES;
}

bool Paths::ensureFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (ec && !fs::is_directory(folder)) {
        HXLog("cannot create folder {}: {}", folder.string(), ec.message());
        return false;
    }
    return true;
}

}  // namespace mivora
