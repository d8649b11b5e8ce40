#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace mivora {

// Unpacks a model's image archive into its download folder. The archive comes from the network:
// every entry is checked before anything is written, and one bad entry refuses the whole archive.
class ImageArchive {
  public:
    // Limits on what an archive may unpack to.
    static constexpr uint64_t kMaxUnpackedBytes = 256ull << 20;
    static constexpr size_t kMaxEntries = 4096;

    ImageArchive() = delete;

    // A relative name that stays below the folder and names none of the folder's own files: the
    // configuration cache, the archive itself and the ".part" files they are written through.
    static bool entryNameAllowed(const std::string& name);
    // false with error set when the archive is unreadable, hostile or too large; then nothing
    // was written.
    static bool unpack(const std::filesystem::path& archive, const std::filesystem::path& folder,
                       std::string& error);
};

}  // namespace mivora
