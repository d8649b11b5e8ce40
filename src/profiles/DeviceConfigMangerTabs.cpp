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
    for (size_t i = 0; i < list.size(); ++i) {
        DeviceConfigModel row = rowFrom(list[i]);
        row.deviceNumer = modelNumber();
        row.other = row.tabName;
        row.tabId = tabId(static_cast<int64_t>(i));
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
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].deviceNumer = modelNumber();
        rows[i].other = rows[i].tabName;
        rows[i].tabId = tabId(static_cast<int64_t>(i));
        db.insertDataBaseWithtableName(kTabTable, rows[i],
                                       [](bool ok, const std::optional<std::string>& message) {
                                           if (!ok)
                                               HXLog("添加ai页数据失败--{}", message.value_or(""));
                                       });
    }
}

void DeviceConfigManger::updateAiList(const json& list) {
    if (!getFmdbCurrentDeviceTabList().empty()) return updataFmdb(list, false);
    std::vector<DeviceConfigModel> rows;
    if (list.is_array())
        for (const auto& object : list) rows.push_back(rowFrom(object));
    saveAiTabToFmdb(std::move(rows));
}

void DeviceConfigManger::updataFmdb(const json& list, bool isces) {
    std::vector<DeviceConfigModel> stored = getFmdbCurrentDeviceTabList();
    std::vector<DeviceConfigModel> out;
    std::vector<DeviceConfigModel> added;
    auto takeEdits = [](DeviceConfigModel& to, const DeviceConfigModel& from) {
        to.url = from.url;
        to.hidden = from.hidden;
        to.edited = from.edited;
    };

    if (isces) {
        std::unordered_map<std::string, const DeviceConfigModel*> byId;
        for (const auto& row : stored) byId[row.tabId.value_or("")] = &row;
        std::set<std::string> profileIds;
        for (auto& row : getLocalTabModels()) {
            profileIds.insert(row.tabId.value_or(""));
            if (auto it = byId.find(row.tabId.value_or("")); it != byId.end())
                takeEdits(row, *it->second);
            out.push_back(std::move(row));
        }
        // Rows a page added stay after the profile's; a profile row is not stored twice.
        for (const auto& row : stored)
            if (row.remark.value_or("") != kTypingRemark &&
                !profileIds.count(row.tabId.value_or("")))
                out.push_back(row);
    } else {
        std::vector<DeviceConfigModel> pageRows = getTabModels(list);
        std::vector<bool> used(pageRows.size(), false);
        std::unordered_map<std::string, size_t> byId;
        for (size_t i = 0; i < pageRows.size(); ++i) byId[pageRows[i].tabId.value_or("")] = i;
        for (auto row : stored) {
            auto it = byId.find(row.tabId.value_or(""));
            if (it == byId.end() || used[it->second]) continue;
            takeEdits(row, pageRows[it->second]);
            used[it->second] = true;
            out.push_back(std::move(row));
        }
        // A new row gets a number from 20 to 100 that no row of the model uses yet.
        std::set<std::string> ids;
        for (const auto& row : out) ids.insert(row.tabId.value_or(""));
        static std::mt19937 random{std::random_device{}()};
        for (size_t i = 0; i < pageRows.size(); ++i) {
            if (used[i]) continue;
            DeviceConfigModel row = pageRows[i];
            row.deviceNumer = modelNumber();
            std::vector<int64_t> free;
            for (int64_t n = 20; n <= 100; ++n)
                if (!ids.count(tabId(n))) free.push_back(n);
            int64_t number = 101;
            if (!free.empty())
                number = free[std::uniform_int_distribution<size_t>(0, free.size() - 1)(random)];
            else
                while (ids.count(tabId(number))) ++number;
            row.tabId = tabId(number);
            ids.insert(*row.tabId);
            added.push_back(std::move(row));
        }
        out.insert(out.end(), added.begin(), added.end());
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
