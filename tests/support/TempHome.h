#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace mivora::test {

// Points HOME and the XDG variables at a fresh temporary folder for the life of the object, so
// Documents, the configuration folder and everything below them belong to one test.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The application's own Documents: its data folder.
    std::filesystem::path documents() const { return root_ / ".local" / "share" / "mivora"; }
    // The user's Documents folder.
    std::filesystem::path userDocuments() const { return root_ / "Documents"; }

  private:
    void setEnv(const char* name, const std::optional<std::string>& value);
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace mivora::test
