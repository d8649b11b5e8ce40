#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mivora {

// Start at login through an XDG autostart entry, "<entry name>.desktop" in
// $XDG_CONFIG_HOME/autostart. The settings pages' switch owns the entry "mivora".
class LoginItem {
  public:
    static constexpr const char* kEntryName = "mivora";

    LoginItem(std::filesystem::path autostartFolder, std::string executable,
              std::string entryName = kEntryName);
    // The user's autostart folder and the running executable, under kEntryName.
    static LoginItem& shared();
    // The same folder and executable under another entry name.
    LoginItem withEntryName(std::string entryName) const;
    // The executable a link such as /proc/self/exe names, without the " (deleted)" the kernel
    // adds once a package upgrade replaced the file; "mivora" (found through PATH at login) when
    // nothing executable is there.
    static std::string executableBehind(const std::filesystem::path& exeLink);

    // Letters, digits, ".", "-" and "_", not starting with "." and at most 200 of them: a name
    // that stays a plain file inside the autostart folder.
    static bool isValidEntryName(std::string_view name);

    // Writes (on) or removes (off) the entry; false, with a log line, when that fails or the
    // entry name is not valid.
    bool setEnabled(bool on);
    bool isEnabled() const;
    const std::string& entryName() const { return entryName_; }
    std::filesystem::path entryPath() const { return folder_ / (entryName_ + ".desktop"); }

  private:
    std::filesystem::path folder_;
    std::string executable_;
    std::string entryName_;
};

}  // namespace mivora
