#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "support/Wait.h"

namespace mivora::test {

// A folder for what a display test leaves for a reviewer: test-output/<name> beside the test
// binary (in the build tree), made when missing and printed once.
std::filesystem::path testOutputFolder(const std::string& name);

// Saves the whole X screen as a PNG; false when the screen could not be read or written.
bool saveScreenshot(const std::filesystem::path& file);

// Turns the main loop until the widget shows something dark (a page's text) on its white or pale
// ground, at most the given seconds; answers whether it did.
bool waitForInk(GtkWidget* widget, double seconds = kWorkLimit.count());

}  // namespace mivora::test
