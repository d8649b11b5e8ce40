/*
 * Redirects HOME and the XDG variables to a fresh temporary folder. The first time each variable
 * is touched, its previous value is saved, with absence recorded as nullopt. The destructor
 * restores every saved variable and then deletes the folder.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <string>

namespace mivora::test {

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    setEnv("HOME", root_.string());
    setEnv("XDG_CONFIG_HOME", (root_ / ".config").string());
    setEnv("XDG_DATA_HOME", (root_ / ".local" / "share").string());
    setEnv("XDG_CACHE_HOME", (root_ / ".cache").string());
    // Unset, so no value from the outer environment reaches the test.
    setEnv("XDG_DOCUMENTS_DIR", std::nullopt);
    setEnv("MIVORA_SERVICES_FILE", std::nullopt);
}

TempHome::~TempHome() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void TempHome::setEnv(const char* name, const std::optional<std::string>& value) {
    // Only the first change saves the old value, so setting the same name twice still restores the
    // value from before the object existed.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

}  // namespace mivora::test
