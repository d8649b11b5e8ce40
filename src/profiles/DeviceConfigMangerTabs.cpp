// The home window's tab list: the model's AI tabs from the profile, the pages' edits kept per
// model in the database, tab titles and partner addresses.
#include <glib.h>

#include <algorithm>
#include <random>
#include <set>
#include <unordered_map>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/GDMSqliteOperation.h"
#include "core/storage/ServiceSettings.h"
#include "platform/HttpClient.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

namespace {

using nlohmann::json;
namespace keys = service_keys;

constexpr const char* kTypingRemark = "TypingEnter,BufferInDialogMode";

std::string title(const DeviceConfigManger::TitleTable& table, const std::string& code) {
    std::string key = code;
    if (key.ends_with("_H5")) {
        for (auto at = key.find("_H5"); at != std::string::npos; at = key.find("_H5"))
            key.erase(at, 3);
    }
    if (!table) return code;
    json t = table();
    auto it = t.is_object() ? t.find(key) : t.end();
    if (it != t.end() && it->is_string()) return it->get<std::string>();
    return code;
}

// The "scheme://host[:port]/" text that every address on the origin of url begins with; none
// for an address whose authority parsers could read apart (userinfo, escapes, backslashes).
std::optional<std::string> originPrefix(std::string_view url) {
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    const std::string scheme(url.substr(0, schemeEnd));
    if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0 &&
        g_ascii_strcasecmp(scheme.c_str(), "https") != 0)
        return std::nullopt;
    const size_t authority = schemeEnd + 3;
    const size_t end = url.find_first_of("/?#", authority);
    const std::string_view host = url.substr(authority, end - authority);
    if (host.empty()) return std::nullopt;
    for (char c : host)
        if (!g_ascii_isalnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return std::nullopt;
    return std::string(url.substr(0, authority)) + std::string(host) + "/";
}

// Whether a readdressed row stays on the origin of the address it came with, read alike by every
// parser: its text begins with that origin's "scheme://host[:port]/" (scheme and host in any
// case) and holds nothing that a parser could take for another authority.
bool staysOnOrigin(const std::string& url, const std::string& given) {
    if (url == given) return true;
    const auto prefix = originPrefix(given);
    if (!prefix || url.size() < prefix->size()) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '\\') return false;
    return g_ascii_strncasecmp(url.c_str(), prefix->c_str(), prefix->size()) == 0;
}

const DeviceConfigModel* withId(const std::vector<DeviceConfigModel>& rows, const std::string& id) {
    for (const auto& row : rows)
        if (row.tabId == id) return &row;
    return nullptr;
}

// The partner scheme a row is signed with. Never one a page sent: the scheme the profile gives
// the row's id, or, for an id the profile lacks, the one stored with it; and only while the
// row's address stays on the origin of the address it came with, so that no page can send a
// partner's signed device data to a host of its choosing.
std::optional<std::string> signingFor(const DeviceConfigModel& row,
                                      const std::vector<DeviceConfigModel>& profile,
                                      const std::vector<DeviceConfigModel>& stored) {
    if (!row.tabId) return std::nullopt;
    const DeviceConfigModel* source = withId(profile, *row.tabId);
    if (!source) source = withId(stored, *row.tabId);
    if (!source || !source->encryptParam || source->encryptParam->empty()) return std::nullopt;
    if (!staysOnOrigin(row.url.value_or(""), source->url.value_or(""))) return std::nullopt;
    return source->encryptParam;
}

DeviceConfigModel rowFrom(const json& object) {
    DeviceConfigModel row;
    if (object.is_object()) model::fromJson(object, row);
    return row;
}

}  // namespace

void DeviceConfigManger::setTitleTables(TitleTable app, TitleTable chinese) {
    appTitles_ = std::move(app);
    chineseTitles_ = std::move(chinese);
}

GDMSqliteOperation& DeviceConfigManger::tabDataBase() {
    GDMSqliteOperation& db = dataBase_ ? *dataBase_ : GDMSqliteOperation::shareOperation();
    if (!tabTableMade_) {
        tabTableMade_ = db.createTableWithtableName<DeviceConfigModel>(kTabTable);
        if (!tabTableMade_) HXLog("cannot create the table {}", kTabTable);
    }
    return db;
}

std::string DeviceConfigManger::tabId(int64_t number) const {
    return fmt::format("{}AI_{}", modelNumber(), number);
}

// ---- partner addresses ------------------------------------------------------------------------

std::vector<uint8_t> DeviceConfigManger::xor_encrypt(const std::vector<uint8_t>& bytes) const {
    const std::string key = ServiceSettings::shared().value(keys::kBrelleKey);
    if (key.empty()) return bytes;
    std::vector<uint8_t> out(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = bytes[i] ^ static_cast<uint8_t>(key[i % key.size()]);
    return out;
}

std::string DeviceConfigManger::getUrl(const std::string& url,
                                       const std::optional<std::string>& encryptParam) {
    const std::string scheme = encryptParam.value_or("");
    const std::string sn = session_.mouseInfoItem()->sn.value_or("");
    const int64_t model = modelNumber();
    auto& settings = ServiceSettings::shared();
    // Signed values are query components: Base64's "+", "/" and "=" must survive the trip.
    auto signedUrl = [&](const char* joiner, const std::string& data, const std::string& salt) {
        return url + joiner + "data=" + HttpClient::percentEncode(data) +
               "&cc=" + HttpClient::percentEncode(coding::hx_md5(data + salt));
    };

    if (scheme == "Tovel" || scheme == "Valdor") {
        std::string salt = settings.value(scheme == "Tovel" ? keys::kTovelSalt : keys::kValdorSalt);
        if (salt.empty()) {
            HXLog("{} signing: {}", scheme, ServiceSettings::kNotConfigured);
            return url;
        }
        std::string p = fmt::format(
            "channel_id=01&device_id={}&model={}&pcid={}&timestramp={}&action={}", sn, model,
            coding::hx_getMacAddress().value_or(""), coding::hx_getCurrentTimeStamp(), "click");
        return signedUrl("?", coding::hx_base64EncodeString(p), salt);
    }
    if (scheme == "Brelle") {
        std::string key = settings.value(keys::kBrelleKey);
        if (key.empty()) {
            HXLog("Brelle signing: {}", ServiceSettings::kNotConfigured);
            return url;
        }
        std::string p = fmt::format(
            "channel_id=0l&device_id={}&model={}&pcid={}&timestamp={}&token={}&action={}", sn,
            model, coding::hx_getMacAddress().value_or(""), coding::hx_getCurrentTimeStamp(),
            settings.value(keys::kBrelleToken), "click");
        std::vector<uint8_t> x = xor_encrypt(std::vector<uint8_t>(p.begin(), p.end()));
        // Every byte, a zero from the scrambling included, goes into the Base64.
        gchar* encoded = g_base64_encode(x.data(), x.size());
        std::string d(encoded);
        g_free(encoded);
        return signedUrl("&", d, key);
    }
    if (scheme == "Naptil")
        return url + "?" +
               fmt::format(
                   "thirdSource=aiGlidex&thirdUserId={}&thirdUserName=&thirdPhone=&isRequest=F",
                   sn);
    if (scheme == "dorvelppt") return url + "?" + fmt::format("deviceId={}&modelId={}", sn, model);
    return url;
}

// ---- titles -----------------------------------------------------------------------------------

std::string DeviceConfigManger::getTabName(const std::string& code) const {
    return title(appTitles_, code);
}

std::string DeviceConfigManger::getChinaTabName(const std::string& code) const {
    return title(chineseTitles_, code);
}

// ---- rows -------------------------------------------------------------------------------------

std::vector<DeviceConfigModel> DeviceConfigManger::getTabList() {
    std::vector<DeviceConfigModel> rows = getAiList();
    std::string name = getDisplayName();
    rows.push_back(rowFrom(json{{"tabName", name}, {"tabCode", name}}));
    return rows;
}

std::vector<DeviceConfigModel> DeviceConfigManger::getAiList() {
    if (showHiddenTab() && !getFmdbCurrentDeviceTabList().empty()) {
        updataFmdb(getDeviceTabs(), true);
        return getFmdbCurrentDeviceTabList();
    }
    return getLocalTabModels();
}

std::vector<DeviceConfigModel> DeviceConfigManger::getLocalTabModels() const {
    std::vector<DeviceConfigModel> rows;
    json tabs = getDeviceTabs();
    if (!tabs.is_array()) return rows;
    for (size_t i = 0; i < tabs.size(); ++i) {
        DeviceConfigModel row = rowFrom(tabs[i]);
        row.deviceNumer = modelNumber();
        row.other = row.tabName;
        row.tabCode = row.tabName;
        row.tabName = getChinaTabName(row.tabCode.value_or(""));
        row.tabId = tabId(static_cast<int64_t>(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<DeviceConfigModel> DeviceConfigManger::getTabModels(const json& list) const {
    std::vector<DeviceConfigModel> rows;
    if (!list.is_array()) return rows;
    for (const auto& object : list) {
        if (!object.is_object()) continue;  // no tab at all, not an empty one
        DeviceConfigModel row = rowFrom(object);
        row.deviceNumer = modelNumber();
        row.other = row.tabName;
        // A page says where a row goes, never how it is signed; its tabId says which row it is.
        row.encryptParam.reset();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<DeviceConfigModel> DeviceConfigManger::getFmdbCurrentDeviceTabList() {
    std::vector<DeviceConfigModel> rows;
    for (auto& row : tabDataBase().selectAllDataBaseWithtableName<DeviceConfigModel>(kTabTable))
        if (row.deviceNumer == modelNumber()) rows.push_back(std::move(row));
    // Duplicate titles: the last one stays.
    std::set<std::string> seen;
    std::vector<bool> keep(rows.size(), true);
    for (size_t i = rows.size(); i-- > 0;) {
        const std::string name = rows[i].tabName.value_or("");
        if (rows[i].tabName && seen.count(name))
            keep[i] = false;
        else
            seen.insert(name);
    }
    std::vector<DeviceConfigModel> out;
    for (size_t i = 0; i < rows.size(); ++i)
        if (keep[i]) out.push_back(std::move(rows[i]));
    return out;
}

void DeviceConfigManger::saveAiTabToFmdb(std::vector<DeviceConfigModel> rows) {
    auto& db = tabDataBase();
    for (auto& row : rows) {
        row.deviceNumer = modelNumber();
        db.insertDataBaseWithtableName(kTabTable, row,
                                       [](bool ok, const std::optional<std::string>& message) {
                                           if (!ok)
                                               HXLog("添加ai页数据失败--{}", message.value_or(""));
                                       });
    }
}

void DeviceConfigManger::updateAiList(const json& list) {
    if (!getFmdbCurrentDeviceTabList().empty()) return updataFmdb(list, false);
    // The first save: the page was shown the profile's rows.
    saveAiTabToFmdb(pageRows(list, getLocalTabModels()));
}

std::vector<DeviceConfigModel> DeviceConfigManger::pageRows(
    const json& list, const std::vector<DeviceConfigModel>& shown) const {
    const std::vector<DeviceConfigModel> profile = getLocalTabModels();
    std::unordered_map<std::string, const DeviceConfigModel*> byId;
    for (const auto& row : shown)
        if (row.tabId) byId.emplace(*row.tabId, &row);

    std::vector<DeviceConfigModel> out;
    std::set<std::string> ids;
    std::vector<size_t> added;
    // A new row's id names no other row and no tab of the profile.
    std::set<std::string> taken;
    for (const auto& row : profile) taken.insert(row.tabId.value_or(""));
    for (DeviceConfigModel& page : getTabModels(list)) {
        if (out.size() == kMaxPageTabs) {
            HXLog("tab list cut to its first {} rows", kMaxPageTabs);
            break;
        }
        auto it = page.tabId ? byId.find(*page.tabId) : byId.end();
        if (it == byId.end()) {
            added.push_back(out.size());
            out.push_back(std::move(page));
            continue;
        }
        if (!ids.insert(*page.tabId).second) {
            HXLog("tab row {} sent twice: the second one is left out", *page.tabId);
            continue;
        }
        taken.insert(*page.tabId);
        // The row moves whole; the page only shows, hides or readdresses it.
        DeviceConfigModel row = *it->second;
        row.url = page.url;
        row.hidden = page.hidden;
        row.edited = page.edited;
        row.encryptParam = signingFor(row, profile, shown);
        out.push_back(std::move(row));
    }
    // A new row gets a number from 20 to 100 that no row of the model uses yet.
    // Past those, the numbers above 100 in turn.
    static std::mt19937 random{std::random_device{}()};
    int64_t next = 101;
    for (size_t at : added) {
        std::vector<int64_t> free;
        for (int64_t n = 20; n <= 100; ++n)
            if (!taken.count(tabId(n))) free.push_back(n);
        int64_t number = 0;
        if (!free.empty()) {
            number = free[std::uniform_int_distribution<size_t>(0, free.size() - 1)(random)];
        } else {
            while (taken.count(tabId(next))) ++next;
            number = next++;
        }
        out[at].tabId = tabId(number);
        taken.insert(*out[at].tabId);
    }
    return out;
}

void DeviceConfigManger::updataFmdb(const json& list, bool isces) {
    std::vector<DeviceConfigModel> stored = getFmdbCurrentDeviceTabList();
    std::vector<DeviceConfigModel> out;

    if (isces) {
        // The stored order is the one the user chose: the profile renews names, marks and
        // signing of the rows it knows, and a tab it has that is not stored yet comes last.
        const std::vector<DeviceConfigModel> profile = getLocalTabModels();
        std::unordered_map<std::string, const DeviceConfigModel*> byId;
        for (const auto& row : profile) byId.emplace(row.tabId.value_or(""), &row);
        std::set<std::string> ids;
        for (const auto& saved : stored) {
            const std::string id = saved.tabId.value_or("");
            if (saved.tabId && !ids.insert(id).second) continue;
            DeviceConfigModel row = saved;
            if (auto it = byId.find(id); saved.tabId && it != byId.end()) {
                row = *it->second;
                row.url = saved.url;
                row.hidden = saved.hidden;
                row.edited = saved.edited;
            } else if (saved.remark.value_or("") == kTypingRemark) {
                continue;
            }
            row.encryptParam = signingFor(row, profile, stored);
            out.push_back(std::move(row));
        }
        for (const auto& row : profile)
            if (!ids.count(row.tabId.value_or(""))) out.push_back(row);
    } else {
        out = pageRows(list, stored);
    }

    // Only this model's rows are replaced, all at once or not at all.
    tabDataBase().replaceDataBaseWithtableName(
        kTabTable, "deviceNumer", std::to_string(modelNumber()), out,
        [isces](const std::vector<DeviceConfigModel>& failed,
                const std::optional<std::string>& message) {
            if (!isces) HXLog("添加数据成功 failArr {}", failed.size());
            if (!failed.empty()) HXLog("添加数据失败--{}", message.value_or(""));
        });
}

bool DeviceConfigManger::showHiddenTab() const {
    if (const CloudDeviceModel* c = cloud())
        return c->driverSetting && c->driverSetting->showHiddenTab;
    return package_.localModel && package_.localModel->showHiddenTab;
}

std::string DeviceConfigManger::getHiddenMenu() const {
    if (package_.localModel && package_.localModel->hiddenMenu)
        return *package_.localModel->hiddenMenu;
    return "";
}

}  // namespace mivora
