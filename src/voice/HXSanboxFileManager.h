#pragma once

#include <string>

namespace mivora {

// Where the voice input's recordings go. Safe from any thread.
class HXSanboxFileManager {
  public:
    static HXSanboxFileManager& sharedManager();

    // Documents/Audio/<fileName>, creating the folder when it is missing. The answer is the path
    // whether or not the folder could be made; the file itself is not touched. Only the name's
    // last component is used, so the path stays inside the folder.
    std::string getAFilePathBasedOnAFileName(const std::string& fileName);
};

}  // namespace mivora
