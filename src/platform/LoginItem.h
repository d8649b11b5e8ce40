#pragma once

#include <filesystem>
#include <string>

namespace mivora {

// Start at login through an XDG autostart entry, "mivora.desktop" in $XDG_CONFIG_HOME/autostart.
class LoginItem {
  public:
    static constexpr const char* kFileName = "mivora.desktop";

    LoginItem(std::filesystem::path autostartFolder, std::string executable);
    // The user's autostart folder and the running executable.
    static LoginItem& shared();

    // Writes (on) or removes (off) the entry; false, with a log line, when that fails.
    bool setEnabled(bool on);
    bool isEnabled() const;
    std::filesystem::path entryPath() const { return folder_ / kFileName; }

  private:
    std::filesystem::path folder_;
    std::string executable_;
};

}  // namespace mivora
