/*
 * Keeps the current model's cloud configuration in the session record. It reads the configuration
 * first from a cached JSON file, then refreshes it through a chain of asynchronous requests:
 * release status, then configuration, then the image archive. Callers that wait on a refresh are
 * queued in a shared list. Every exit of the chain, whether it succeeds or fails, goes through
 * endRefresh, which empties that list and calls each waiter. Each callback keeps the model number
 * it started with and drops its answer if the session's model changed in the meantime.
 */
#include "profiles/CloudFileManager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/HXUserInfoData.h"
#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/ResultCode.h"
#include "core/storage/Paths.h"
#include "device/ConnectionDataManager.h"
#include "profiles/CloudDeviceModel.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/ImageArchive.h"

namespace mivora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Completions queued while no configuration was at hand. The first refresh to end calls all of
// them, including ones queued by later calls.
std::vector<CloudFileManager::Completion> waiters;
// Empty until setBluetoothUuidSource is called; until then getRequestDatas sends an empty uuid.
std::function<std::string()> bluetoothUuid;

HXUserInfoData& session() {
    return HXUserInfoData::sharedHXUserInfoData();
}
int64_t modelNumber() {
    return session().mouseInfoItem()->deviceNum;
}

// Ends a refresh: every caller that waited gets its completion, once.
void endRefresh() {
    // Moving the list out before calling matters: a completion that starts a new refresh then
    // queues into a fresh list, not into the loop being run. clear() makes the moved-from vector
    // reliably empty.
    auto pending = std::move(waiters);
    waiters.clear();
    for (auto& completion : pending)
        if (completion) completion();
}

// A refresh that outlived its model must not put that model's configuration into the session.
bool sameModel(int64_t model) {
    if (modelNumber() == model) return true;
    HXLog("model changed from {} to {} during the refresh; its answer is dropped", model,
          modelNumber());
    return false;
}

// Parses the document into a fresh CloudDeviceModel before storing both, so the session's JSON and
// its model always come from one document. Connection mode 1 also calls setUsbAudioInputMode.
void holdConfiguration(json config) {
    auto model = std::make_shared<CloudDeviceModel>();
    model::fromJson(config, *model);
    session().deviceConfig = std::move(config);
    session().deviceModel = std::move(model);
    if (session().mouseInfoItem()->deviceConnectionMode == 1)
        ConnectionDataManager::sharedConnectionDataManager().setUsbAudioInputMode();
}

}  // namespace

// One folder per model, e.g. model 12 gives <download folder>/12. The cache, the archive and the
// unpacked images all live here.
fs::path CloudFileManager::downloadFolder() {
    return Paths::downloadFolder() / std::to_string(modelNumber());
}

void CloudFileManager::setBluetoothUuidSource(std::function<std::string()> source) {
    bluetoothUuid = std::move(source);
}

size_t CloudFileManager::waitingCount() {
    return waiters.size();
}

// With a cache or a built-in package, the caller runs at once and the refresh still starts.
// Otherwise the completion waits until that refresh ends.
void CloudFileManager::getCloudDeviceDisposition(Completion completion) {
    bool cached = checkLocalCloudConfig();
    if (cached || DeviceConfigManger::sharedDeviceConfigManger().isLocalFile()) {
        if (completion) completion();
        checkProductReleaseStatus(false);
    } else {
        waiters.push_back(std::move(completion));
        checkProductReleaseStatus(true);
    }
}

void CloudFileManager::checkProductReleaseStatus(bool) {
    const int64_t model = modelNumber();
    BWHTTPRequest::getProductReleaseStatusWithParameters(
        getRequestDatas(),
        [model](const json& reply) {
            if (!sameModel(model)) return endRefresh();
            // The chain goes on only when resp_code is zero and datas equals 1. A missing code
            // counts as a failure. Any other answer ends the refresh and leaves the configuration
            // untouched.
            if (ResultCode::isZero(reply, "resp_code", ResultCode::IfAbsent::Failure) &&
                reply.contains("datas") && ResultCode::integerValue(reply["datas"]) == 1) {
                getCloudDeviceConfig();
            } else {
                HXLog("产品不在线");
                endRefresh();
            }
        },
        [](const HttpFailure&) {
            HXLog("查询在线状态失败");
            endRefresh();
        });
}

void CloudFileManager::getCloudDeviceConfig() {
    const int64_t model = modelNumber();
    BWHTTPRequest::getJsonForDeskTopWithParameters(
        getRequestDatas(),
        [model](const json& reply) {
            if (!sameModel(model)) return endRefresh();
            if (!ResultCode::isZero(reply, "resp_code", ResultCode::IfAbsent::Failure)) {
                // resp_msg is logged as its text when it is a string and as its JSON dump when it
                // is another value. It is logged as "" when it is absent or when the reply is not
                // an object.
                auto msg = reply.is_object() ? reply.find("resp_msg") : reply.end();
                HXLog("cloud config error：{}", msg != reply.end() && msg->is_string()
                                                    ? msg->get<std::string>()
                                                : msg != reply.end() ? msg->dump()
                                                                     : "");
                return endRefresh();
            }
            // The configuration must sit at datas.data and be an object. Any other shape ends the
            // refresh without touching the session.
            auto datas = reply.find("datas");
            if (datas == reply.end() || !datas->is_object()) return endRefresh();
            auto data = datas->find("data");
            if (data == datas->end() || !data->is_object()) return endRefresh();
            session().deviceConfig = *data;
            parseConfigurationFile();
        },
        [](const HttpFailure&) {
            HXLog("获取配置失败");
            endRefresh();
        });
}

void CloudFileManager::parseConfigurationFile() {
    // The configuration is held and cached before any download, so the cache file is written even
    // when no archive URL is given or the download fails.
    holdConfiguration(session().deviceConfig);
    writeDeviceDataToFile();
    const auto& ui = session().deviceModel->uiSetting;
    if (!ui || !ui->deviceImages || ui->deviceImages->empty()) return endRefresh();

    const int64_t model = modelNumber();
    HttpRequest request;
    request.url = *ui->deviceImages;
    request.acceptedTypes = {};
    request.maxBytes = HttpRequest::kDownloadBytes;
    request.timeoutSeconds = BWHTTPRequest::requestTimeout();
    HttpClient::shared().fetchBytes(
        request,
        [model](HttpReply reply) {
            if (!sameModel(model)) return endRefresh();
            fs::path folder = downloadFolder();
            fs::path file = folder / kArchiveName;
            // The archive is written to a .part file and then renamed, so a failed write leaves
            // any earlier archive in place.
            fs::path temp = folder / (std::string(kArchiveName) + ".part");
            bool saved = Paths::ensureFolder(folder);
            if (saved) {
                std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(reply.body.data()),
                          static_cast<std::streamsize>(reply.body.size()));
                out.close();
                std::error_code ec;
                // Read after close, so it reflects failures of both the write and the final flush.
                saved = static_cast<bool>(out);
                if (saved) fs::rename(temp, file, ec);
                if (!saved || ec) {
                    fs::remove(temp, ec);
                    saved = false;
                }
            }
            if (!saved)
                HXLog("{}", "cannot save the image archive");
            else
                unzipFileAtPath(file);
            // Runs whether or not the archive was saved and unpacked, so a failed download never
            // leaves waiters queued.
            endRefresh();
        },
        [](HttpFailure failure) {
            HXLog("{}", failure.reason);
            endRefresh();
        });
}

bool CloudFileManager::unzipFileAtPath(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        HXLog("压缩文件不存在: {}", path.string());
        return false;
    }
    fs::path folder = downloadFolder();
    HXLog("{}", folder.string());
    Paths::ensureFolder(folder);
    std::string error;
    if (!ImageArchive::unpack(path, folder, error)) {
        HXLog("解压失败: {}", error);
        return false;
    }
    HXLog("解压成功至: {}", folder.string());
    return true;
}

void CloudFileManager::writeDeviceDataToFile() {
    std::string text;
    // dump throws on strings that are not valid UTF-8. That case is logged and leaves any earlier
    // cache file as it was.
    try {
        text = session().deviceConfig.dump(4);
    } catch (const std::exception& e) {
        HXLog("JSON 转换失败: {}", e.what());
        return;
    }
    fs::path folder = downloadFolder();
    fs::path file = folder / kCacheName;
    fs::path temp = folder / (std::string(kCacheName) + ".part");
    bool ok = Paths::ensureFolder(folder);
    if (ok) {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        ok = static_cast<bool>(out);
        std::error_code ec;
        if (ok) fs::rename(temp, file, ec);
        if (!ok || ec) {
            fs::remove(temp, ec);
            ok = false;
        }
    }
    if (ok)
        HXLog("JSON 文件写入成功: {}", file.string());
    else
        HXLog("JSON 文件写入失败");
}

bool CloudFileManager::checkLocalCloudConfig() {
    // Returns false for a missing file, a parse failure or a non-object document. In each of these
    // cases getCloudDeviceDisposition queues its caller until the refresh ends.
    fs::path file = downloadFolder() / kCacheName;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = JsonParse::parse(text);
    if (!parsed || !parsed->is_object()) {
        HXLog("解析 JSON 文件失败: {}", "the cache file is not a JSON object");
        return false;
    }
    holdConfiguration(std::move(*parsed));
    return true;
}

std::string CloudFileManager::getDeviceImageCode() {
    return getImageCodeWith("device.png");
}
std::string CloudFileManager::getServiceImageCode() {
    return getImageCodeWith("service.png");
}
std::string CloudFileManager::getTabImageCode() {
    return getImageCodeWith("tab.png");
}

std::string CloudFileManager::getImageCodeWith(const std::string& fileName) {
    // The path is built before the name check only for the log. A rejected name such as "../x.png"
    // or "a/b.png" never reaches the image reader.
    fs::path path = downloadFolder() / fileName;
    std::error_code ec;
    // The name comes from a page: only a plain file name of this folder is looked up.
    bool plain = !fileName.empty() && fileName != "." && fileName != ".." &&
                 fileName.find('/') == std::string::npos &&
                 fileName.find('\0') == std::string::npos;
    if (!plain || !fs::is_regular_file(path, ec)) {
        HXLog("文件不存在: {}", path.string());
        return "";
    }
    HXLog("文件路径: {}", path.string());
    return getTheImagAccordingToThePath(path).value_or("");
}

std::vector<std::string> CloudFileManager::getAllImageNames() {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(downloadFolder(), ec);
    // increment(ec) stops the loop at the first error. A partly read folder then gives an empty
    // list, not a partial one.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.ends_with(".png")) names.push_back(name);
    }
    if (ec) {
        HXLog("读取目录失败: {}", ec.message());
        return {};
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> CloudFileManager::getTheImagAccordingToThePath(const fs::path& path) {
    return DeviceConfigManger::getTheImagAccordingToThePath(path);
}

std::map<std::string, std::string> CloudFileManager::getRequestDatas() {
    auto item = session().mouseInfoItem();
    std::map<std::string, std::string> datas{{"model", std::to_string(item->deviceNum)}};
    // Mode 2 sends the uuid from the Bluetooth source. Every other mode sends vid and pid as four
    // upper-case hex digits, e.g. vid 4660 gives "0x1234" and pid 255 gives "0x00FF".
    if (item->deviceConnectionMode == 2) {
        HXLog("get blue token");
        datas["uuid"] = bluetoothUuid ? bluetoothUuid() : "";
        datas["type"] = "1";
    } else {
        HXLog("get usb token");
        datas["vid"] = fmt::format("0x{:04X}", item->vid);
        datas["pid"] = fmt::format("0x{:04X}", item->pid);
        datas["type"] = "0";
    }
    return datas;
}

}  // namespace mivora
