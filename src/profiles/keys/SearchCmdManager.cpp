/*
 * Turns recognised speech into something opened. The trimmed text is matched against the
 * application commands built from the installed applications, then against the keyword rows of the
 * database; when neither matches, it becomes a web search with the user's engine prefix. Targets
 * reach the workspace as plain paths or as absolute addresses, and file addresses are turned back
 * into paths first. The application command list is an immutable snapshot swapped under a mutex,
 * so readers keep their own copy while the background listing replaces it.
 */
#include "profiles/keys/SearchCmdManager.h"

#include <glib.h>

#include "core/Coding.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/language/LanguageManger.h"
#include "core/storage/GDMSqliteOperation.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "platform/Workspace.h"
#include "profiles/MKeyManager.h"
#include "profiles/keys/SearchCmdFilePicker.h"

namespace mivora {

namespace {

bool isAbsoluteAddress(const std::string& address) {
    // An address counts only when GLib accepts it as a full URI with a scheme, so bare query text
    // is rejected and nothing opens.
    return g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr);
}

}  // namespace

SearchCmdManager::SearchCmdManager(Workspace& workspace, GDMSqliteOperation& database,
                                   Dispatch& dispatch, Settings settings)
    : workspace_(workspace),
      database_(database),
      dispatch_(dispatch),
      settings_(std::move(settings)),
      myApplist_(std::make_shared<const std::vector<SearchCmdModel>>()) {}

SearchCmdManager& SearchCmdManager::sharedSearchCmdManager() {
    // Made once and never destroyed; the settings read the search engine and the M key's file
    // afresh on each call.
    static SearchCmdManager* shared = new SearchCmdManager(
        Workspace::shared(), GDMSqliteOperation::shareOperation(), Dispatch::shared(),
        Settings{[] { return LanguageManger::sharedLanguageManger().searchEngine(); },
                 [] { return MKeyManager::sharedMKeyManager().fileUrl(); }});
    return *shared;
}

std::vector<SearchCmdModel> SearchCmdManager::myApplist() const {
    std::lock_guard lock(mutex_);
    // Returns a copy of the snapshot, so callers can iterate while another thread swaps the list.
    return *myApplist_;
}

void SearchCmdManager::setMyApplist(std::vector<SearchCmdModel> list) {
    // The vector is built before locking, so the lock covers only the pointer swap.
    auto whole = std::make_shared<const std::vector<SearchCmdModel>>(std::move(list));
    std::lock_guard lock(mutex_);
    myApplist_ = std::move(whole);
}

void SearchCmdManager::requestCreateMyAppListCmd(const SearchCmdModel& cmd) {
    std::lock_guard lock(mutex_);
    // Copy, append, swap: snapshots already handed out stay unchanged.
    auto list = std::make_shared<std::vector<SearchCmdModel>>(*myApplist_);
    list->push_back(cmd);
    myApplist_ = std::move(list);
}

void SearchCmdManager::getinstalledAppList(AppListCallback callback) {
    struct Built {
        nlohmann::json entries = nlohmann::json::array();
        std::vector<SearchCmdModel> commands;
    };
    Workspace* workspace = &workspace_;
    dispatch_.backgroundThen(
        [workspace] {
            Built built;
            for (const auto& app : workspace->installedApplications()) {
                // An application without a path falls back to its id, which then also becomes the
                // icon path and the file address.
                const std::string path = app.path.empty() ? app.id : app.path;
                built.entries.push_back({{"iconPath", path}, {"name", app.name}, {"checked", 1}});
                SearchCmdModel cmd;
                cmd.customCmd = "打开" + app.name;
                cmd.cmdType = "file";
                cmd.customName = "file://" + path;
                built.commands.push_back(std::move(cmd));
            }
            return built;
        },
        [this, callback = std::move(callback)](Built built) {
            setMyApplist(std::move(built.commands));
            if (callback) callback(built.entries);
        });
}

bool SearchCmdManager::matches(const std::string& spoken,
                               const std::optional<std::string>& command) const {
    if (!command || command->empty()) return false;
    // Either text may contain the other: spoken "abc" matches the command "abcd" and the command
    // "ab". An absent or empty command never matches.
    return spoken.find(*command) != std::string::npos || command->find(spoken) != std::string::npos;
}

void SearchCmdManager::requestMatchingCmd(const std::string& text) {
    HXLog("命令内容==={}", log::clip(text));
    const auto trimmed = coding::deleteCharacters(text);
    // Text that is empty after trimming opens nothing, not even a search.
    if (!trimmed || trimmed->empty()) return;
    const std::string& s = *trimmed;
    HXLog("命令内容==={}", log::clip(s));

    bool matched = false;
    // Both loops run. The first matching application command opens, and the keyword table is still
    // searched afterwards, so one phrase can open an application and a keyword target.
    for (const auto& cmd : myApplist()) {
        if (!matches(s, cmd.customCmd)) continue;
        const bool opened = openFileWithCmdPath(cmd.customName, "file");
        HXLog("{}", opened ? "应用程序已成功打开" : "无法打开应用程序");
        matched = true;
        break;
    }
    for (const auto& row :
         database_.selectAllDataBaseWithtableName<SearchCmdModel>(SearchCmdModel::kTableName)) {
        if (!matches(s, row.keyword)) continue;
        const bool opened = openFileWithCmdPath(row.content, row.keywordType.value_or(""));
        HXLog("{}", opened ? "应用程序已成功打开" : "无法打开应用程序");
        matched = true;
        break;
    }
    if (matched) return;

    // deleteCharacters already trimmed the white space at both ends.
    const std::string engine = settings_.searchEngine ? settings_.searchEngine() : std::string();
    // With an empty or missing engine, the address is the encoded text alone, which
    // isAbsoluteAddress rejects. Spoken "a b" is appended as "a%20b".
    const std::string address = engine + encodeQueryComponent(s);
    HXLog("转码url:{}", address);
    if (isAbsoluteAddress(address)) workspace_.openURL(address);
}

std::string SearchCmdManager::encodeQueryAllowed(const std::string& text) {
    return HttpClient::percentEncode(text, HttpClient::PercentSet::Query);
}

std::string SearchCmdManager::encodeQueryComponent(const std::string& text) {
    return HttpClient::percentEncode(text);
}

std::string SearchCmdManager::encodingStringOfUrl(const std::string& text) {
    std::string kept;
    for (char c : text) {
        // Whitespace is dropped everywhere, not only at the ends, so " a b\n" becomes "ab" before
        // encoding.
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') kept += c;
    }
    return encodeQueryAllowed(kept);
}

std::string SearchCmdManager::isChinese(const std::string& text) {
    // Every character strictly between U+4E00 and U+9FFF (three UTF-8 bytes, E4 B8 80 to E9 BF
    // BF) is escaped, spaces become %20.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only lead bytes E4 to E9 with two more bytes left are decoded; every other byte is
        // copied as it is, apart from spaces.
        if (c >= 0xE4 && c <= 0xE9 && i + 2 < text.size()) {
            const uint32_t cp = ((c & 0x0F) << 12) |
                                ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                                (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            if (cp > 0x4E00 && cp < 0x9FFF) {
                out += HttpClient::percentEncode(text.substr(i, 3));
                i += 3;
                continue;
            }
        }
        // For example, "a b" becomes "a%20b", while ASCII letters pass through unchanged.
        out += c == ' ' ? std::string("%20") : std::string(1, static_cast<char>(c));
        ++i;
    }
    return out;
}

std::string SearchCmdManager::plainPath(const std::string& target) {
    if (!target.starts_with("file://")) return target;
    gchar* path = g_filename_from_uri(target.c_str(), nullptr, nullptr);
    if (path) {
        std::string plain(path);
        g_free(path);
        return plain;
    }
    // Not a well-formed address: the text after the scheme, as written.
    return target.substr(7);
}

bool SearchCmdManager::openFileWithCmdPath(const std::optional<std::string>& path,
                                           const std::string& cmdType) {
    if (!path) return false;
    HXLog("打开：{}", *path);
    if (cmdType == "2") {
        std::string address = *path;
        if (!address.starts_with("http://") && !address.starts_with("https://"))
            address = "http://" + address;
        address = encodeQueryAllowed(address);
        return isAbsoluteAddress(address) && workspace_.openURL(address);
    }
    const std::string plain = plainPath(*path);
    if (plain.empty()) return false;
    // Desktop entries are launched as applications; any other non-empty path goes to the
    // workspace's openFile.
    if (plain.ends_with(".desktop")) return workspace_.launchApplication(plain);
    return workspace_.openFile(plain);
}

void SearchCmdManager::openFile() {
    const std::string file = settings_.fileUrl ? settings_.fileUrl() : std::string();
    // Without a stored file the key does nothing. The stored text may be an address or a path,
    // since plainPath accepts both.
    if (file.empty()) return;
    openFileWithCmdPath(file, "file");
}

void SearchCmdManager::openFileCallback(
    std::function<void(int64_t status, const std::string& url)> callback) {
    SearchCmdFilePicker::choose([callback = std::move(callback)](const std::string& path) {
        // The status is always 1 here; a missing callback, or a path GLib cannot turn into an
        // address, ends without a call.
        if (!callback) return;
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (!uri) return;
        // The address with its escapes removed, as the pages expect it.
        gchar* plain = g_uri_unescape_string(uri, nullptr);
        callback(1, plain ? plain : uri);
        g_free(plain);
        g_free(uri);
    });
}

}  // namespace mivora
