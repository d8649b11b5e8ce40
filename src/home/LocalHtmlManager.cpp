#include "home/LocalHtmlManager.h"

#include <glibmm/convert.h>

#include "core/storage/Paths.h"

namespace mivora {

std::string LocalHtmlManager::deviceUrl(uint64_t page) {
    static const char* fragments[] = {"",          "/settings", "/service",
                                      "/feedback", "/navTab",   "/permission"};
    const auto index = (Paths::resources() / "pages" / "common" / "index.html").lexically_normal();
    std::string url = Glib::filename_to_uri(index.string());
    if (page >= 1 && page <= 5) url += std::string("#") + fragments[page];
    return url;
}

}  // namespace mivora
