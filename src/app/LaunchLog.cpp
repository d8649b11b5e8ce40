/*
 * Sets up one log file per launch in the documents folder's Log folder, records its path in the
 * session record and hands it to the injected redirect unless a terminal is attached. tidyFolder
 * gathers the launch logs with their sizes, orders them by name and deletes from the oldest until
 * the total fits the cap.
 */
#include "app/LaunchLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

std::filesystem::path LaunchLog::redirectNSlogToDocumentFolder(
    const std::filesystem::path& documents, const std::string& launchTime, HXUserInfoData& session,
    bool stdoutIsTerminal, const Redirect& redirect) {
    const auto folder = documents / "Log";
    Paths::ensureFolder(folder);
    const auto path = folder / ("PENDRA-" + launchTime + ".log");
    // O_EXCL creates the file only if absent, so a second call with the same launch time keeps the
    // existing file and its content, and EEXIST below is not an error.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string_view first = kFirstText;
        if (::write(fd, first.data(), first.size()) != static_cast<ssize_t>(first.size()))
            HXLog("could not write the log file {}", path.string());
        ::close(fd);
    } else if (errno != EEXIST) {
        HXLog("could not create the log file {}: {}", path.string(), std::strerror(errno));
    }
    // Tidying runs after creation so the new file is counted and made private too, but it is never
    // removed.
    tidyFolder(folder, path);
    session.logFilepath = path.string();
    if (stdoutIsTerminal) {
        HXLog("a console is attached: the log stays on it");
        return path;
    }
    if (!redirect(path.string())) HXLog("could not send the log to {}", path.string());
    return path;
}

void LaunchLog::tidyFolder(const std::filesystem::path& folder,
                           const std::filesystem::path& current, uint64_t maxTotal) {
    namespace fs = std::filesystem;
    struct Launch {
        fs::path path;
        uint64_t size;
    };
    std::vector<Launch> launches;
    uint64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        const std::string name = it->path().filename().string();
        // Links are left alone: they may point anywhere.
        if (!name.ends_with(".log") || !it->is_regular_file(entryError) ||
            it->is_symlink(entryError))
            continue;
        // Every regular .log file gets owner-only permissions, including ones without the
        // launch-log prefix, before that prefix is checked.
        fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, entryError);
        if (entryError) HXLog("could not make {} private: {}", name, entryError.message());
        if (!name.starts_with("PENDRA-")) continue;
        const uint64_t size = it->file_size(entryError);
        if (entryError) continue;
        total += size;
        if (!fs::equivalent(it->path(), current, entryError)) launches.push_back({it->path(), size});
    }
    // The names hold the launch time: in name order the oldest come first.
    std::sort(launches.begin(), launches.end(),
              [](const Launch& a, const Launch& b) { return a.path < b.path; });
    // With the 50 MiB cap, a total of 60 MiB whose oldest files are 8 and 5 MiB loses both,
    // reaching 52 then 47 MiB, and stops; a failed removal leaves the total unchanged and moves on
    // to the next file.
    for (const Launch& launch : launches) {
        if (total <= maxTotal) break;
        std::error_code removeError;
        if (fs::remove(launch.path, removeError)) {
            total -= launch.size;
            HXLog("removed the old log {}", launch.path.filename().string());
        }
    }
}

}  // namespace mivora
