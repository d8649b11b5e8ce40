#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivora {

struct AtomicFileOptions {
    // Permissions of a new file (less the umask); a file that is replaced keeps its own.
    mode_t mode = 0644;
    // A test seam: runs after the data is flushed and before the rename. A reason it answers
    // fails the write as any other failure would.
    std::function<std::optional<std::string>(const std::filesystem::path& temporary)> beforeRename;
};

// Replaces a file's content in one step: the data goes to a temporary file in the same folder,
// is flushed to disk and then renamed over the target. Readers, a second writer and a crash see
// either the old file or the new one, never a part; on any failure the old file stays as it was
// and the temporary file is removed. The folder must exist.
class AtomicFile {
  public:
    using Options = AtomicFileOptions;

    // nullopt when the file now holds data; otherwise what failed, naming the path.
    static std::optional<std::string> write(const std::filesystem::path& path,
                                            std::string_view data, const Options& options);
    static std::optional<std::string> write(const std::filesystem::path& path,
                                            std::string_view data) {
        return write(path, data, Options());
    }
    static std::optional<std::string> write(const std::filesystem::path& path,
                                            std::span<const uint8_t> data,
                                            const Options& options = {}) {
        return write(path,
                     std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                     options);
    }
};

}  // namespace mivora
