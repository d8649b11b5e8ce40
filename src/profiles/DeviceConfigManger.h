#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/Color.h"
#include "profiles/CloudDeviceModel.h"
#include "profiles/DeviceConfigModel.h"
#include "profiles/LocalDeviceModel.h"

namespace mivora {

class GDMSqliteOperation;
class HXUserInfoData;
class UserDefaults;

// The answers of the connected model's profile: the cloud configuration when the session record
// holds one, else the model's built-in package from "DeviceConfigs", else built-in defaults.
// Main thread only.
class DeviceConfigManger {
  public:
    // Image text of a file of the current model's cloud image folder; "" when it is missing.
    using ImageCodeLookup = std::function<std::string(const std::string& fileName)>;

    static constexpr const char* kDefaultCustomMenu =
        "my_device,voice_typing,voice_search,text_translation,mkey_set";
    static constexpr const char* kDefaultSettingMenu = "settings,service,feedback";
    static constexpr const char* kDefaultThemeColor = "FF8D1A";
    static constexpr const char* kBrelleThemeColor = "0861D4";
    static constexpr const char* kDefaultTitle = "Tovel";

    DeviceConfigManger(HXUserInfoData& session, UserDefaults& defaults,
                       std::filesystem::path resources);
    DeviceConfigManger(const DeviceConfigManger&) = delete;
    DeviceConfigManger& operator=(const DeviceConfigManger&) = delete;

    // Wired to the application's session record, user defaults and resources.
    static DeviceConfigManger& sharedDeviceConfigManger();

    // resources/DeviceConfigs
    std::filesystem::path deviceConfigsFolder() const;
    // The cloud image cache answers here; until one is set every cloud image text is "".
    void setImageCodeLookup(ImageCodeLookup lookup);

    // ---- packages ------------------------------------------------------------------------
    // Loads the package of the current model number from the tree under path. What was loaded
    // before is dropped first, so a model without a package gets the defaults.
    void listFilesAndDirectoriesAt(const std::filesystem::path& path);
    void processTestDirectoryAtPath(const std::filesystem::path& path);
    // false when the file is a "device.json" that is not a JSON object
    bool processJSONFileAtPath(const std::filesystem::path& path,
                               const std::filesystem::path& superFile);
    // Base64 of the file re-encoded as PNG, in 64-character lines joined by CR LF; none when
    // the file is missing or not an image.
    static std::optional<std::string> getTheImagAccordingToThePath(
        const std::filesystem::path& path);
    // The same for an image shipped in resources/images (".png" added when the name has none).
    std::optional<std::string> getImageStr(const std::string& imageName) const;

    // Collects every identification entry with a "pid" of every package (launch scan).
    void getAllDeviceConfigDatas(const std::filesystem::path& path);
    static std::vector<std::string> uuidList();

    // ---- answers ----------------------------------------------------------------------------
    nlohmann::json getDeviceTabs() const;  // array of tab objects
    std::string getDeviceBrandImageBase64Str() const;
    std::string getDeviceImageBase64Str() const;
    std::string getServiceImageBase64Str() const;
    std::string getTabImageBase64Str() const;
    std::string getBottomImageBase64Str() const;
    std::string getAiImageBase64Str() const;
    std::string getVoiceImageBase64Str() const;
    std::string getMImageBase64Str() const;
    std::string getTransImageBase64Str() const;
    std::string getDeviceDesc() const;
    std::string getUserManualUrl() const;
    // Always a text for the names the profile knows; none for any other name.
    std::optional<std::string> getDeviceSetting(const std::string& settingName) const;
    bool mKeyGoogleEngine() const;
    std::string getCustomMenu() const;
    std::string getSettingMenu() const;
    std::string getDisplayName() const;
    bool isTyEnter() const;
    nlohmann::json getButtonsConfigs() const;  // array
    int64_t getAiKeyDefaultNum(bool isLong) const;
    int64_t getKeyDefaultNum(const std::string& keyName, bool with) const;
    std::optional<std::string> getTitleImage() const;
    std::string getThemeColorName() const;
    Color getThemeColor() const;
    std::string getTitleName() const;
    std::string getTitleColor() const;
    bool isKeyShortClick() const;
    // Models 30, 78 and 262.
    bool isBrelle() const;

    // ---- tabs: the model's AI tabs, edited by the pages and kept per model --------------------
    static constexpr const char* kTabTable = "FMDBDeviceAiConfigKeys";
    // Each tab is a web view: a page's list beyond this many rows is cut.
    static constexpr size_t kMaxPageTabs = 100;
    // Interface-language and Chinese title tables (code -> title).
    using TitleTable = std::function<nlohmann::json()>;
    void setTitleTables(TitleTable app, TitleTable chinese);
    // The tab table lives here; until one is set, the application's database.
    void setDataBase(GDMSqliteOperation* dataBase) { dataBase_ = dataBase; }

    // The partner address of a tab: signed device parameters for the schemes that need them.
    std::string getUrl(const std::string& url, const std::optional<std::string>& encryptParam);
    std::vector<DeviceConfigModel> getTabList();
    std::string getTabName(const std::string& code) const;
    std::string getChinaTabName(const std::string& code) const;
    std::vector<DeviceConfigModel> getAiList();
    std::vector<DeviceConfigModel> getLocalTabModels() const;
    // A page's tabs as rows, each with the tabId the page sent and never its signing.
    std::vector<DeviceConfigModel> getTabModels(const nlohmann::json& list) const;
    // Stores rows as they stand, in their order, for the current model.
    void saveAiTabToFmdb(std::vector<DeviceConfigModel> rows);
    // Rewrites the current model's stored rows: a profile refresh when isces (stored order
    // kept), else a page's list (the page's order; rows matched by tabId).
    void updataFmdb(const nlohmann::json& list, bool isces);
    std::vector<DeviceConfigModel> getFmdbCurrentDeviceTabList();
    void updateAiList(const nlohmann::json& list);
    bool showHiddenTab() const;
    std::string getHiddenMenu() const;
    std::vector<uint8_t> xor_encrypt(const std::vector<uint8_t>& bytes) const;

    // ---- state -------------------------------------------------------------------------------
    bool isLocalFile() const { return isLocalFile_; }
    const std::vector<nlohmann::json>& pidList() const { return pidList_; }
    const std::vector<std::string>& imageNames() const { return imageNames_; }
    std::shared_ptr<const LocalDeviceModel> localModel() const { return package_.localModel; }
    const nlohmann::json& jsonDic() const { return package_.jsonDic; }  // null when none is loaded

  private:
    // Everything a loaded package sets.
    struct Package {
        nlohmann::json jsonDic;
        std::shared_ptr<const LocalDeviceModel> localModel;
        std::optional<std::string> brandImageBase64Str, deviceImageBase64Str, servicemageBase64Str,
            tabImageBase64Str, bottomImageBase64Str, aiImageBase64Str, voiceImageBase64Str,
            mImageBase64Str, transImageBase64Str, titleImageBase64Str;
    };

    void walk(const std::filesystem::path& path, const std::string& prefix);
    const CloudDeviceModel* cloud() const;
    std::string cloudImage(const char* fileName) const;
    int64_t modelNumber() const;
    // A member of the package document's "setting" object.
    std::optional<std::string> packageSetting(const std::string& name) const;

    HXUserInfoData& session_;
    UserDefaults& defaults_;  // holds the user's key choices; reading a default leaves them alone
    std::filesystem::path resources_;
    ImageCodeLookup imageCode_;
    TitleTable appTitles_;
    TitleTable chineseTitles_;
    GDMSqliteOperation* dataBase_ = nullptr;
    bool tabTableMade_ = false;
    GDMSqliteOperation& tabDataBase();
    std::string tabId(int64_t number) const;
    // The rows of a page's list in its order: a row the page was shown (by tabId) moves whole,
    // taking only its address, hidden and edited marks from the page; any other is new.
    std::vector<DeviceConfigModel> pageRows(const nlohmann::json& list,
                                            const std::vector<DeviceConfigModel>& shown) const;

    bool isLocalFile_ = false;
    std::vector<nlohmann::json> pidList_;
    std::vector<std::string> imageNames_;
    Package package_;
};

}  // namespace mivora
