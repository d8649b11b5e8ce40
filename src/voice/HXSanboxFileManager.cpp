/*
 * Builds paths in the Audio folder under Documents, opens append-only write handles for them and
 * does the Documents housekeeping: listing, measuring, emptying the application's folders and
 * deleting one file. A handle's write either lands whole or the file is cut back to its size
 * before the write. Folder locations all come from Paths. Filesystem errors are taken through
 * error codes and become a log line, a false or an empty answer.
 */
#include "voice/HXSanboxFileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

namespace fs = std::filesystem;

HXFileHandle::~HXFileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool HXFileHandle::writeData(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    struct stat before {};
    // The size before the write is kept so a failed write can be undone; if fstat fails, nothing
    // is cut back.
    const bool sized = ::fstat(fd_, &before) == 0;
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, so the loop cannot spin forever; a partial
        // write loops to send the rest.
        if (n <= 0) {
            if (sized && ::ftruncate(fd_, before.st_size) != 0)
                HXLog("cutting a partly written file back failed: {}", std::strerror(errno));
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

HXSanboxFileManager& HXSanboxFileManager::sharedManager() {
    static HXSanboxFileManager shared;
    return shared;
}

std::string HXSanboxFileManager::getAFilePathBasedOnAFileName(const std::string& fileName) {
    // One static lock for all callers, so two threads cannot both find the folder missing and
    // create it at once.
    static std::mutex folderMutex;
    const fs::path folder = Paths::audioFolder();
    {
        std::lock_guard lock(folderMutex);
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            // Through Paths, so Documents itself is made private to the user.
            if (Paths::ensureFolder(folder)) {
                HXLog("Audio folder created successfully.");
            } else {
                HXLog("Failed to create audio folder: {}", folder.string());
            }
        }
    }
    // filename() drops any folder part, e.g. "../x.wav" becomes Documents/Audio/x.wav.
    return (folder / fs::path(fileName).filename()).string();
}

std::unique_ptr<HXFileHandle> HXSanboxFileManager::createFileHandleWithPath(
    const std::optional<std::string>& path, bool isAppend) {
    if (!path || path->empty()) return nullptr;
    std::error_code ec;
    if (!isAppend && fs::exists(*path, ec)) fs::remove(*path, ec);
    // O_APPEND makes every write go to the end of the file, whatever it held before.
    const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<HXFileHandle>(fd);
}

std::vector<std::string> HXSanboxFileManager::getAllFileNamesInDocument() {
    std::vector<std::string> names;
    std::error_code ec;
    // An error on opening or stepping stops the walk; the names gathered so far are still
    // returned.
    for (fs::directory_iterator it(Paths::documents(), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

std::string HXSanboxFileManager::getCacheSizeInDocument() {
    uintmax_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(Paths::documents(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const uintmax_t size = it->file_size(sizeError);
            // A file whose size cannot be read adds nothing. Example: 1572864 bytes in all gives
            // "1.50 M".
            if (!sizeError) total += size;
        }
    }
    return fmt::format("{:.2f} M", static_cast<double>(total) / 1024 / 1024);
}

bool HXSanboxFileManager::clearCacheInDocument() {
    const fs::path documents = Paths::documents();
    std::error_code last;
    for (const fs::path& folder : {Paths::audioFolder(), Paths::downloadFolder(),
                                   Paths::logFolder(), Paths::crashFolder()}) {
        std::error_code ec;
        // Only what really lies in Documents, never through a link to elsewhere.
        if (folder.parent_path() != documents || fs::is_symlink(folder, ec) ||
            !fs::is_directory(folder, ec))
            continue;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code removeError;
            // The folders themselves stay and only their entries are removed; a failure is
            // remembered while the loop goes on with the rest.
            fs::remove_all(it->path(), removeError);
            if (removeError) last = removeError;
        }
        if (ec) last = ec;
    }
    if (last) {
        HXLog("缓存清除错误：{}", last.message());
        return false;
    }
    return true;
}

std::string HXSanboxFileManager::getSanboxDocumentPath() {
    return Paths::documents().string();
}

bool HXSanboxFileManager::deleteFileWithFilePath(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present, and remove
    // then deletes the link, not what it points to.
    if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) {
        HXLog("文件不存在:{}", path);
        return false;
    }
    const bool removed = fs::remove(path, ec);
    HXLog("{}", removed ? "删除文件成功" : "删除文件失败");
    return removed;
}

}  // namespace mivora
