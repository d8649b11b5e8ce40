#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "profiles/keys/SearchCmdModel.h"

namespace mivora {

class Dispatch;
class GDMSqliteOperation;
class Workspace;

// What a recognised voice command opens: an installed application it names, a keyword row's
// target, else a web search with the user's engine. Also the M key's file, its picker and the
// installed-application list. Targets are plain paths and addresses, opened through the
// workspace; nothing goes through a shell.
class SearchCmdManager {
  public:
    struct Settings {
        std::function<std::string()> searchEngine;  // query address prefix
        std::function<std::string()> fileUrl;       // the M key's file, as the picker gave it
    };
    using AppListCallback = std::function<void(const nlohmann::json& list)>;

    SearchCmdManager(Workspace& workspace, GDMSqliteOperation& database, Dispatch& dispatch,
                     Settings settings);
    SearchCmdManager(const SearchCmdManager&) = delete;
    SearchCmdManager& operator=(const SearchCmdManager&) = delete;

    static SearchCmdManager& sharedSearchCmdManager();

    void requestCreateMyAppListCmd(const SearchCmdModel& cmd);
    // Lists the applications in the background; callback gets [{"iconPath", "name", "checked"}]
    // on the main loop, after the commands replaced myApplist.
    void getinstalledAppList(AppListCallback callback);
    void requestMatchingCmd(const std::string& text);
    static std::string encodingStringOfUrl(const std::string& text);
    static std::string isChinese(const std::string& text);
    // The picker; callback(1, "file://...") when the user chose, nothing when cancelled.
    void openFileCallback(std::function<void(int64_t status, const std::string& url)> callback);
    // Type "2" is a web address; anything else a file or application path. True only when
    // something opened.
    bool openFileWithCmdPath(const std::optional<std::string>& path, const std::string& cmdType);
    void openFile();

    std::vector<SearchCmdModel> myApplist() const;
    void setMyApplist(std::vector<SearchCmdModel> list);

    // Percent-encoding keeping RFC 3986's query characters (letters, digits, -._~!$&'()*+,;=:@/?).
    static std::string encodeQueryAllowed(const std::string& text);
    // Percent-encoding for one query component: only letters, digits and -._~ stay.
    static std::string encodeQueryComponent(const std::string& text);
    // A file address ("file:///a%20b") or a plain path as a plain path.
    static std::string plainPath(const std::string& target);

  private:
    bool matches(const std::string& spoken, const std::optional<std::string>& command) const;

    Workspace& workspace_;
    GDMSqliteOperation& database_;
    Dispatch& dispatch_;
    Settings settings_;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::vector<SearchCmdModel>> myApplist_;
};

}  // namespace mivora
