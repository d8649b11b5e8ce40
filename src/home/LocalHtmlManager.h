#pragma once

#include <cstdint>
#include <string>

namespace mivora {

// The addresses of the local pages shipped in resources/pages.
class LocalHtmlManager {
  public:
    static constexpr uint64_t kPermissionPage = 5;

    // 1 to 5: the common page with the fragment "/settings", "/service", "/feedback", "/navTab"
    // or "/permission"; 0 and any other number: the device page, without fragment.
    static std::string deviceUrl(uint64_t page);
};

}  // namespace mivora
