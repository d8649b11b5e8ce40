// The settings file loader on any file content: nothing may crash or throw, and whatever the
// store read must come back unchanged after it rewrites the file.
// fuzz-source: src/core/JsonParse.cpp
// fuzz-source: src/core/Log.cpp
// fuzz-source: src/core/storage/Paths.cpp
// fuzz-source: src/core/storage/UserDefaults.cpp
// fuzz-source: src/core/storage/AtomicFile.cpp
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/storage/UserDefaults.h"

namespace fs = std::filesystem;
using mivora::UserDefaults;

namespace {

// On tmpfs where there is one: every write ends in fsync.
struct Folder {
    fs::path path;
    Folder() {
        char shm[] = "/dev/shm/mivora-fuzz-settings-XXXXXX";
        char tmp[] = "/tmp/mivora-fuzz-settings-XXXXXX";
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
    const fs::path& folder = scratch.path;
    std::ofstream(folder / "fuzz.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        UserDefaults store("fuzz", folder);
        const UserDefaults::Value read = store.dictionaryRepresentation();
        for (const auto& [key, value] : read.items()) {
            (void)store.stringForKey(key);
            (void)store.integerForKey(key);
            (void)store.doubleForKey(key);
            (void)store.boolForKey(key);
            (void)store.dataForKey(key);
        }
        const std::string probe = "\x01probe";
        store.setObject(1, probe);
        store.removeObjectForKey(probe);
        if (UserDefaults("fuzz", folder).dictionaryRepresentation() != read) abort();
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
    return 0;
}
