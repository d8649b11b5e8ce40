#pragma once

#include <filesystem>
#include <string>

namespace mivora::test {

// A folder for what a display test leaves for a reviewer: test-output/<name> beside the test
// binary (in the build tree), made when missing and printed once.
std::filesystem::path testOutputFolder(const std::string& name);

// Saves the whole X screen as a PNG; false when the screen could not be read or written.
bool saveScreenshot(const std::filesystem::path& file);

}  // namespace mivora::test
