#pragma once

#include <string>

namespace mivora::url {

// A configured base address without its trailing slashes, so that a path can follow it.
inline std::string trimSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace mivora::url
