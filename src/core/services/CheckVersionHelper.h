#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mivora {

class HXToastManager;
class ServiceSettings;

// Compares the running version with the store's and offers the store page when the store has a
// newer one. The store is named by the service settings "storeHost" (host or host:port) and
// "appStoreId"; the lookup is asked at http://<storeHost>/lookup?id=<id>, the page offered is
// https://<storeHost>/app/id<id>?mt=8.
class CheckVersionHelper {
  public:
    // Asks url and hands done the body of the reply, or nothing when no reply came; on the main
    // loop.
    using Lookup = std::function<void(const std::string& url,
                                      std::function<void(std::optional<std::string>)> done)>;
    // Shows the update alert; calls the handler with true when the user chose to update.
    using AskUpdate = std::function<void(std::function<void(bool update)>)>;
    using OpenUrl = std::function<void(const std::string& url)>;

    CheckVersionHelper(ServiceSettings& settings, HXToastManager& toast, Lookup lookup,
                       AskUpdate askUpdate, OpenUrl openUrl, std::string currentVersion);

    // The process-wide helper: the shared HTTP client, the home window's alert, the workspace.
    static CheckVersionHelper& sharedInstance();

    // Asynchronous: never blocks the main loop. completion runs exactly once, when the check is
    // over (whatever its outcome, also when nothing was configured).
    static void checkAppVersion(std::function<void()> completion);
    void check(std::function<void()> completion);
    // The update alert; "确定" opens the store page.
    void showAlert();

    // Dotted version numbers compared part by part as numbers, missing parts as 0: -1, 0 or 1.
    // A part reads as its leading digits (none: 0).
    static int compareVersions(const std::string& a, const std::string& b);

  private:
    void handle(const std::optional<std::string>& body);

    ServiceSettings& settings_;
    HXToastManager& toast_;
    Lookup lookup_;
    AskUpdate askUpdate_;
    OpenUrl openUrl_;
    std::string currentVersion_;
};

}  // namespace mivora
