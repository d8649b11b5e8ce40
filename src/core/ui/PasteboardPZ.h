#pragma once

#include <string_view>

namespace mivora::pz {

// Empties the CLIPBOARD selection, always; then offers the text there when it is not empty and
// answers whether the selection took it. An empty text leaves the clipboard empty and answers
// false. The text is served from this process's main loop, which must keep running for other
// programs to paste it.
bool pz_generalPasteboardSetString(std::string_view text);

}  // namespace mivora::pz
