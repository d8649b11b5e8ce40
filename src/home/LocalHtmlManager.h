#pragma once

#include <cstdint>
#include <string>

namespace mivora {

// The addresses of the pages shipped in resources/pages/<set>/index.html.
class LocalHtmlManager {
  public:
    static constexpr int64_t kDevicePage = 0;
    static constexpr int64_t kSettingsPage = 1;
    static constexpr int64_t kServicePage = 2;
    static constexpr int64_t kFeedbackPage = 3;
    static constexpr int64_t kNavTabPage = 4;
    static constexpr int64_t kPermissionPage = 5;

    // 0: the device page of the connected model's profile (pendra_new when it defines key
    // buttons, else pendra_old), without fragment; 1 to 5: the common set with "/settings",
    // "/service", "/feedback", "/navTab" or "/permission"; any other number: the common set's
    // start page. Logs "device url == ...".
    static std::string deviceUrl(int64_t page);
    // The same with the profile's answer given.
    static std::string deviceUrl(int64_t page, bool profileHasButtons);
    // The common set with "/noDevice". Logs "noDevice url == ...".
    static std::string noDevicePaths();
    // The device page's address with "#/device".
    static std::string devicePaths();

  private:
    static std::string pageAddress(const std::string& set, const std::string& fragment);
    static bool profileHasButtons();
};

}  // namespace mivora
