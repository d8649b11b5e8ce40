/*
 * Wipes data kept by an earlier version at launch, comparing the running version with the one
 * stored in the user defaults and clearing through two injected actions and the defaults
 * themselves.
 */
#include "app/LaunchCache.h"

#include <filesystem>
#include <system_error>

#include "core/Log.h"
#include "core/services/CheckVersionHelper.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"

namespace mivora {

LaunchCache::LaunchCache(UserDefaults& defaults, std::string currentVersion,
                         std::function<void()> removeWebsiteData,
                         std::function<void()> cleanTabTable)
    : defaults_(defaults),
      currentVersion_(std::move(currentVersion)),
      removeWebsiteData_(std::move(removeWebsiteData)),
      cleanTabTable_(std::move(cleanTabTable)) {}

bool LaunchCache::checkAndClearCacheIfNeeded() {
    if (defaults_.fileUnread()) {
        // No version read is not "no version stored": wiping now would delete the unread file.
        HXLog("存储版本未知（设置文件未能读取），不清理缓存");
        return false;
    }
    const auto stored = defaults_.stringForKey(kStoredVersionKey);
    // A missing stored version always wipes; otherwise only a positive compareVersions answer,
    // taken as the running version being newer, does, so an equal version or a downgrade keeps
    // everything.
    if (!stored || CheckVersionHelper::compareVersions(currentVersion_, *stored) > 0) {
        HXLog("检测到新版本 {} > {}，清理缓存...", currentVersion_, stored.value_or("无"));
        clearAllCache();
        return true;
    }
    HXLog("当前版本 {} 与存储版本 {} 一致，无需清理缓存", currentVersion_, *stored);
    return false;
}

void LaunchCache::clearAllCache() {
    if (removeWebsiteData_) removeWebsiteData_();
    defaults_.removePersistentDomain();
    if (cleanTabTable_) cleanTabTable_();
    // The version is written last, after the domain removal that would erase it, so an interrupted
    // wipe leaves none stored and the next launch wipes again.
    defaults_.setObject(currentVersion_, kStoredVersionKey);
}

void LaunchCache::removeWebKitFolders() {
    for (const auto& folder : {Paths::webKitDataFolder(), Paths::webKitCacheFolder()}) {
        std::error_code ec;
        // With the error_code overload a failure does not throw, so both folders are always tried.
        std::filesystem::remove_all(folder, ec);
        if (ec) HXLog("could not remove website data: {}", ec.message());
    }
}

}  // namespace mivora
