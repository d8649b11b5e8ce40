/*
 * Replaces a file's content through a fresh temporary file in the target's folder: write, flush,
 * close, optional hook, rename, then a flush of the folder. The steps stop at the first failure
 * and keep its reason, and any failure unlinks the temporary, so the target is either untouched or
 * fully replaced.
 */
#include "core/storage/AtomicFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace fs = std::filesystem;

namespace mivora {

namespace {

std::string failure(const char* what, const fs::path& path, int error) {
    return fmt::format("{} {}: {}", what, path.string(), std::strerror(error));
}

// A write may take fewer bytes than asked, so it loops on the rest; EINTR retries, and other
// errors return false with errno kept for the message.
bool writeAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A fresh hidden name beside the target, so the rename stays within one file system and no
// other writer (thread or process) shares it.
int openTemporary(const fs::path& path, mode_t mode, fs::path& temporary) {
    // One generator per thread, seeded once, so concurrent writers draw names without sharing
    // state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder / fmt::format(".{}.{:012x}.tmp", path.filename().string(),
                                         random() & 0xffffffffffffULL);
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // O_EXCL fails a taken name with EEXIST, the only case that tries another name.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::optional<std::string> AtomicFile::write(const fs::path& path, std::string_view data,
                                             const Options& options) {
    if (path.empty() || !path.has_filename()) return "no file name to write to";

    struct stat existing {};
    const bool replacing = ::stat(path.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) return failure("cannot write", path, EISDIR);

    fs::path temporary;
    const int fd = openTemporary(path, options.mode, temporary);
    if (fd < 0) return failure("cannot create a temporary file for", path, errno);

    std::optional<std::string> problem;
    // The mode given to open is cut by the umask, so a replaced file's own permission bits are
    // copied onto the temporary.
    if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0)
        problem = failure("cannot keep the permissions of", path, errno);
    if (!problem && !writeAll(fd, data)) problem = failure("cannot write", temporary, errno);
    if (!problem && ::fsync(fd) != 0) problem = failure("cannot flush", temporary, errno);
    // close runs even after a failure, so the descriptor is never left open; its error counts only
    // when nothing failed before.
    if (::close(fd) != 0 && !problem) problem = failure("cannot close", temporary, errno);
    if (!problem && options.beforeRename) problem = options.beforeRename(temporary);
    if (!problem && ::rename(temporary.c_str(), path.c_str()) != 0)
        problem = failure("cannot replace", path, errno);
    if (problem) {
        ::unlink(temporary.c_str());
        return problem;
    }

    // The rename itself reaches the disk with the folder; the new content is in place already,
    // so a failure here is no failure of the write.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace mivora
