#include "voice/HXSanboxFileManager.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

HXSanboxFileManager& HXSanboxFileManager::sharedManager() {
    static HXSanboxFileManager shared;
    return shared;
}

std::string HXSanboxFileManager::getAFilePathBasedOnAFileName(const std::string& fileName) {
    static std::mutex folderMutex;
    const std::filesystem::path folder = Paths::audioFolder();
    {
        std::lock_guard lock(folderMutex);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            if (std::filesystem::create_directories(folder, ec) ||
                std::filesystem::is_directory(folder)) {
                HXLog("Audio folder created successfully.");
            } else {
                HXLog("Failed to create audio folder: {}", ec ? ec.message() : "not a folder");
            }
        }
    }
    return (folder / std::filesystem::path(fileName).filename()).string();
}

}  // namespace mivora
