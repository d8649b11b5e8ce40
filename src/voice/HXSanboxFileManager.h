#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// A write handle of one file: every write goes to its end. Closes the file when destroyed.
class HXFileHandle {
  public:
    explicit HXFileHandle(int fd) : fd_(fd) {}
    ~HXFileHandle();
    HXFileHandle(const HXFileHandle&) = delete;
    HXFileHandle& operator=(const HXFileHandle&) = delete;

    // Appends every byte; false when the file took fewer (a full disk, an I/O error), and the
    // file is then cut back to its size before the call, so no part of the data stays.
    bool writeData(const void* data, size_t size);

  private:
    int fd_;
};

// Where the voice input's recordings go, and the Documents folder's housekeeping. Safe from
// any thread.
class HXSanboxFileManager {
  public:
    static HXSanboxFileManager& sharedManager();

    // Documents/Audio/<fileName>, creating the folder when it is missing. The answer is the path
    // whether or not the folder could be made; the file itself is not touched. Only the name's
    // last component is used, so the path stays inside the folder.
    std::string getAFilePathBasedOnAFileName(const std::string& fileName);
    // Opens the file for appending (0644, made when missing); without isAppend an existing file
    // is removed first. Nothing for an absent path or when the open fails.
    std::unique_ptr<HXFileHandle> createFileHandleWithPath(const std::optional<std::string>& path,
                                                           bool isAppend);
    // Names of the entries directly in Documents; empty when it cannot be read.
    std::vector<std::string> getAllFileNamesInDocument();
    // All files below Documents, as "%.2f M" (MiB).
    std::string getCacheSizeInDocument();
    // Empties the application's own folders in Documents (Audio, Download, Log, Crash); the
    // user's own files there are never touched. False (and a log line) when a removal failed.
    bool clearCacheInDocument();
    std::string getSanboxDocumentPath();
    bool deleteFileWithFilePath(const std::string& path);
};

}  // namespace mivora
