/*
 * Writes and removes the XDG autostart desktop entry that starts the program at login. shared()
 * works out the autostart folder and the running executable once. setEnabled(true) checks the
 * entry name and the executable's path, writes the .desktop file under a temporary name and
 * renames it into place. setEnabled(false) deletes the file. isEnabled() only checks that a
 * regular file is there.
 */
#include "platform/LoginItem.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

namespace {

std::filesystem::path autostartFolder() {
    // XDG_CONFIG_HOME counts only when it is an absolute path; an unset, empty or relative value
    // falls back to ~/.config/autostart.
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
        return std::filesystem::path(c) / "autostart";
    return Paths::home() / ".config" / "autostart";
}

// An Exec argument quoted as desktop entries want it: inside double quotes, with ", `, $ and
// \ escaped, and % doubled.
std::string quoteExec(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '\\') {
            // Four backslashes: the entry's string escaping halves them to two, and Exec's
            // argument quoting halves them to one.
            out += "\\\\\\\\";  // a backslash is escaped twice: as text, then as argument
            continue;
        }
        // These get two backslashes for the same two layers of escaping; for example " is written
        // as \\".
        if (c == '"' || c == '`' || c == '$') out += "\\\\";
        // Exec reads % as a field code, so a literal percent is written twice: "/opt/50%/x"
        // becomes "/opt/50%%/x".
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

}  // namespace

LoginItem::LoginItem(std::filesystem::path autostartFolder, std::string executable,
                     std::string entryName)
    : folder_(std::move(autostartFolder)),
      executable_(std::move(executable)),
      entryName_(std::move(entryName)) {}

LoginItem& LoginItem::shared() {
    // Made once and never destroyed; the executable is resolved on the first call only.
    static LoginItem* item = new LoginItem(autostartFolder(), executableBehind("/proc/self/exe"));
    return *item;
}

LoginItem LoginItem::withEntryName(std::string entryName) const {
    return LoginItem(folder_, executable_, std::move(entryName));
}

bool LoginItem::isValidEntryName(std::string_view name) {
    // A leading dot rules out "." and ".."; with "/" not allowed, the name cannot leave the
    // folder.
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

std::string LoginItem::executableBehind(const std::filesystem::path& exeLink) {
    static constexpr std::string_view kDeleted = " (deleted)";
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink(exeLink, ec).string();
    if (ec) exe.clear();
    // The kernel adds " (deleted)" to the link's target once the file has been replaced.
    if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
    // Each failure falls back to a bare name, so a relative, missing or non-executable path is
    // never written into Exec.
    if (exe.empty() || exe.front() != '/' || !std::filesystem::is_regular_file(exe, ec) ||
        ::access(exe.c_str(), X_OK) != 0) {
        HXLog("no executable at {}; the autostart entry starts mivora through PATH",
              exe.empty() ? exeLink.string() : exe);
        return "mivora";
    }
    return exe;
}

bool LoginItem::setEnabled(bool on) {
    // Checked before entryPath() is used, since the name becomes part of a file path.
    if (!isValidEntryName(entryName_)) {
        HXLog("the autostart entry's name is not a plain file name");
        return false;
    }
    std::error_code ec;
    if (!on) {
        // Removing an entry that does not exist sets no error, so turning off an absent entry
        // succeeds.
        std::filesystem::remove(entryPath(), ec);
        if (ec) HXLog("could not remove the autostart entry: {}", ec.message());
        return !ec;
    }
    // A line break would end the Exec line and start a new key in the entry.
    if (executable_.find_first_of("\r\n") != std::string::npos) {
        HXLog("the executable's path cannot be written into an autostart entry");
        return false;
    }
    if (!Paths::ensureFolder(folder_)) return false;
    // The content goes to a sibling file first, so the entry in place is never half written.
    const auto temporary = entryPath().string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=MivoraAI\n"
               "Exec="
            << quoteExec(executable_)
            << "\n"
               "Icon=mivora\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        if (!out) {
            HXLog("could not write the autostart entry");
            return false;
        }
    }
    // The rename replaces an existing entry in a single step.
    std::filesystem::rename(temporary, entryPath(), ec);
    if (ec) HXLog("could not write the autostart entry: {}", ec.message());
    return !ec;
}

bool LoginItem::isEnabled() const {
    if (!isValidEntryName(entryName_)) return false;
    std::error_code ec;
    // Any error from the query counts as not enabled.
    return std::filesystem::is_regular_file(entryPath(), ec);
}

}  // namespace mivora
