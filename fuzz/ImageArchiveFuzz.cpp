// The image archive's unpacking on any bytes, read as a zip archive from memory-backed files:
// nothing may crash, and whatever it writes stays inside the folder and never names the folder's
// own files. The entry-name check alone is fuzzed on the same bytes read as a name.
// fuzz-source: src/profiles/ImageArchive.cpp
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "profiles/ImageArchive.h"

namespace fs = std::filesystem;
using mivora::ImageArchive;

namespace {

// On tmpfs where there is one.
struct Folder {
    fs::path path;
    Folder() {
        char shm[] = "/dev/shm/mivora-fuzz-archive-XXXXXX";
        char tmp[] = "/tmp/mivora-fuzz-archive-XXXXXX";
        const char* made = mkdtemp(shm);
        path = made ? made : mkdtemp(tmp);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Folder scratch;
    const fs::path archive = scratch.path / "in.zip";
    const fs::path folder = scratch.path / "out";
    std::error_code ec;
    fs::create_directories(folder, ec);

    const std::string name(reinterpret_cast<const char*>(data), size);
    if (ImageArchive::entryNameAllowed(name)) {
        const fs::path target = (folder / name).lexically_normal();
        const auto rel = target.lexically_relative(folder);
        // An allowed name stays below the folder and names none of its own files.
        if (rel.empty() || *rel.begin() == ".." || *rel.begin() == "device.json" ||
            *rel.begin() == "deviceImages.zip")
            abort();
    }

    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string error;
    const bool ok = ImageArchive::unpack(archive, folder, error);
    if (!ok && error.empty()) abort();
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto rel = it->path().lexically_relative(folder);
        const std::string first = rel.begin()->string();
        if (first == "device.json" || first == "deviceImages.zip" || first.ends_with(".part") ||
            it->is_symlink())
            abort();
    }
    // Nothing beside the folder.
    for (const auto& entry : fs::directory_iterator(scratch.path, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "in.zip" && name != "out") abort();
    }
    fs::remove_all(folder, ec);
    return 0;
}
