#include "platform/LoginItem.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

namespace {

std::filesystem::path autostartFolder() {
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
            out += "\\\\\\\\";  // a backslash is escaped twice: as text, then as argument
            continue;
        }
        if (c == '"' || c == '`' || c == '$') out += "\\\\";
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

}  // namespace

LoginItem::LoginItem(std::filesystem::path autostartFolder, std::string executable)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

LoginItem& LoginItem::shared() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    static LoginItem* item = new LoginItem(autostartFolder(), ec ? "mivora" : exe.string());
    return *item;
}

bool LoginItem::setEnabled(bool on) {
    std::error_code ec;
    if (!on) {
        std::filesystem::remove(entryPath(), ec);
        if (ec) HXLog("could not remove the autostart entry: {}", ec.message());
        return !ec;
    }
    if (executable_.find_first_of("\r\n") != std::string::npos) {
        HXLog("the executable's path cannot be written into an autostart entry");
        return false;
    }
    if (!Paths::ensureFolder(folder_)) return false;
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
    std::filesystem::rename(temporary, entryPath(), ec);
    if (ec) HXLog("could not write the autostart entry: {}", ec.message());
    return !ec;
}

bool LoginItem::isEnabled() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(entryPath(), ec);
}

}  // namespace mivora
