#pragma once

#include <functional>
#include <string>

namespace mivora {

class FileDialog;

// The file picker of the M key's file: one file, opened over the application's first window.
class SearchCmdFilePicker {
  public:
    // chosen gets the picked file's path; it is not called when the user cancels.
    static void choose(std::function<void(const std::string& path)> chosen);
    static void choose(FileDialog& dialog, std::function<void(const std::string& path)> chosen);
};

}  // namespace mivora
