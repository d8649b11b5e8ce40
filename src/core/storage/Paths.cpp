/*
 * Works out every folder and file the application uses from HOME, the XDG variables and the
 * executable's location, recomputing each answer on every call so nothing is cached. Most
 * locations hang off documents(), the per-user data folder. ensureFolder and ensureDocuments
 * create folders on demand and keep the data folder at mode 0700; ensureFolder goes through
 * ensureDocuments first for anything beneath it. moveFromOldDocuments carries the known folders
 * and database files over from the user's Documents folder, and acts only while the new folder
 * still lacks Log/.
 */
#include "core/storage/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "core/Log.h"

namespace fs = std::filesystem;

namespace mivora {

namespace {

// An unset variable and an empty one both come back as an empty string, so callers treat them
// alike.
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
        // Quotes are stripped only when both ends carry one, so "\"$HOME/Docs\"" becomes
        // $HOME/Docs.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) {
            // substr(5) drops the five characters of "$HOME"; for $HOME/Docs rest is "/Docs",
            // whose leading slash is dropped below so the join gives home/Docs rather than the
            // absolute /Docs.
            std::string rest = value.substr(5);
            if (rest.empty() || rest == "/")
                return {};  // the home folder itself: not a real choice
            return homeDir / rest.substr(rest.front() == '/' ? 1 : 0);
        }
        // A relative value not starting with $HOME is skipped and the next matching line is tried.
        if (!value.empty() && value.front() == '/') return value;
    }
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback below HOME.
fs::path xdgHome(const char* variable, const char* fallback) {
    std::string xdg = env(variable);
    // A relative value is ignored, so XDG_DATA_HOME=data falls back to the folder below HOME.
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    return Paths::home() / fallback;
}

fs::path configHome() {
    return xdgHome("XDG_CONFIG_HOME", ".config");
}

// What earlier versions kept in the user's Documents folder.
constexpr const char* kMovedFolders[] = {"Log", "Audio", "Crash", "Download"};

}  // namespace

fs::path Paths::home() {
    std::string h = env("HOME");
    if (!h.empty()) return h;
    // With HOME unset or empty, the password database entry of the current user decides; the
    // temporary directory is the last resort.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path Paths::documents() {
    return xdgHome("XDG_DATA_HOME", ".local/share") / kAppId;
}

fs::path Paths::oldDocuments() {
    // Order of preference: the environment variable, then user-dirs.dirs, then HOME/Documents.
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
fs::path Paths::dataBaseFile() {
    return documents() / "GDMSqliteDataBase.sqlite";
}
fs::path Paths::webKitDataFolder() {
    return documents() / "WebKit";
}
fs::path Paths::webKitCacheFolder() {
    return xdgHome("XDG_CACHE_HOME", ".cache") / kAppId / "WebKit";
}
fs::path Paths::configFolder() {
    return configHome() / kAppId;
}

fs::path Paths::resources() {
    std::string overridden = env(kResourcesEnv);
    if (!overridden.empty()) return overridden;
    std::error_code ec;
    // When /proc/self/exe cannot be read, neither candidate is tried and the build-time source
    // path is answered.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = exe.parent_path();
        // The layout with resources beside the binary is tried before
        // bin/../share/mivora/resources.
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
    // documents()/Log gives "Log", so Documents is made private first; a folder outside it gives a
    // path starting with "..", and an unrelatable one gives an empty path, and neither touches
    // Documents.
    const fs::path rel = folder.lexically_normal().lexically_relative(documents());
    const bool inDocuments = !rel.empty() && *rel.begin() != "..";
    if (inDocuments && !ensureDocuments()) return false;
    fs::create_directories(folder, ec);
    // An error counts as a failure only if the folder still does not exist afterwards.
    if (ec && !fs::is_directory(folder)) {
        HXLog("cannot create folder {}: {}", folder.string(), ec.message());
        return false;
    }
    return true;
}

bool Paths::ensureDocuments() {
    const fs::path folder = documents();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // Parents get default permissions; only the last component is made with 0700, and EEXIST
        // accepts a folder created in the meantime.
        fs::create_directories(folder.parent_path(), ec);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            HXLog("cannot create folder {}: {}", folder.string(), std::strerror(errno));
            return false;
        }
    }
    // Recordings, logs and the database are the user's own: nobody else reads them.
    if (::chmod(folder.c_str(), 0700) != 0) {
        HXLog("cannot make {} private: {}", folder.string(), std::strerror(errno));
        // When chmod fails the folder is still usable, so the answer rests only on whether it
        // exists.
        return fs::is_directory(folder, ec);
    }
    return true;
}

bool Paths::moveFromOldDocuments() {
    const fs::path target = documents();
    const fs::path old = oldDocuments();
    std::error_code ec;
    // Every start makes Log/: without it this is the first start with this folder (WebKit may
    // have made the folder before, for its own data).
    if (fs::exists(target / "Log", ec) || !fs::is_directory(old, ec)) return false;
    // Moving out of the home folder itself, or onto the same folder, is refused.
    if (fs::equivalent(old, home(), ec) || fs::equivalent(old, target, ec)) return false;
    std::vector<std::string> names(std::begin(kMovedFolders), std::end(kMovedFolders));
    const std::string dataBase = dataBaseFile().filename().string();
    names.push_back(dataBase);
    // The database's journal files travel with it.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) names.push_back(dataBase + suffix);
    bool moved = false;
    for (const std::string& name : names) {
        const fs::path from = old / name;
        // symlink_status makes a dangling symlink count as present so it is moved too; an entry
        // already in the target is never overwritten.
        if (!fs::exists(fs::symlink_status(from, ec)) || fs::exists(target / name, ec)) continue;
        if (!ensureDocuments()) return moved;
        fs::rename(from, target / name, ec);
        if (ec) {
            // Another file system: copy, then remove the original only once the copy is whole.
            std::error_code copyError;
            fs::copy(from, target / name,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, copyError);
            if (copyError) {
                HXLog("could not move {}: {}", from.string(), copyError.message());
                // The partial copy is removed and the original stays, so a later start can try
                // again.
                fs::remove_all(target / name, copyError);
                continue;
            }
            // A failure to remove the original is not checked; the entry still counts as moved.
            fs::remove_all(from, ec);
        }
        HXLog("moved {} to {}", from.string(), (target / name).string());
        moved = true;
    }
    // True when at least one entry was renamed or copied.
    return moved;
}

}  // namespace mivora
