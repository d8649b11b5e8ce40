#pragma once

#include <functional>
#include <string>

namespace mivora {

class UserDefaults;

// The wipe of cached data after a version change: website data, every user default of the
// application and the stored tab rows, then the running version is remembered.
class LaunchCache {
  public:
    static constexpr const char* kStoredVersionKey = "kStoredVersionKey";

    LaunchCache(UserDefaults& defaults, std::string currentVersion,
                std::function<void()> removeWebsiteData, std::function<void()> cleanTabTable);

    // Wipes when no version is stored or the running one is newer; otherwise leaves all as is.
    // While the settings file is unread the stored version is unknown and nothing is wiped.
    // Answers whether it wiped.
    bool checkAndClearCacheIfNeeded();
    void clearAllCache();

    // The application's website data: WebKit's two folders (Paths), and nothing beside them.
    // Before any page view exists this is the whole wipe, without starting WebKit's processes.
    static void removeWebKitFolders();

  private:
    UserDefaults& defaults_;
    std::string currentVersion_;
    std::function<void()> removeWebsiteData_;
    std::function<void()> cleanTabTable_;
};

}  // namespace mivora
