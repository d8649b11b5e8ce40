#include "app/LaunchLog.h"

#include <fstream>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

std::filesystem::path LaunchLog::redirectNSlogToDocumentFolder(
    const std::filesystem::path& documents, const std::string& launchTime, HXUserInfoData& session,
    bool stdoutIsTerminal, const Redirect& redirect) {
    const auto folder = documents / "Log";
    Paths::ensureFolder(folder);
    const auto path = folder / ("PENDRA-" + launchTime + ".log");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::ofstream out(path, std::ios::binary);
        out << kFirstText;
        if (!out) HXLog("could not create the log file {}", path.string());
    }
    session.logFilepath = path.string();
    if (stdoutIsTerminal) {
        HXLog("a console is attached: the log stays on it");
        return path;
    }
    if (!redirect(path.string())) HXLog("could not send the log to {}", path.string());
    return path;
}

}  // namespace mivora
