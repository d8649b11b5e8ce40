#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// Keeps the connected model's cloud configuration: loads the cached copy at once, then fetches
// it again from the cloud API, caches it as Documents/Download/<model>/device.json and unpacks
// the model's image archive beside it. Class operations only; main loop only.
class CloudFileManager {
  public:
    using Completion = std::function<void()>;
    // The name the downloaded archive is saved under, whatever the server suggests.
    static constexpr const char* kArchiveName = "deviceImages.zip";
    static constexpr const char* kCacheName = "device.json";

    CloudFileManager() = delete;

    // Calls completion once the configuration is available: at once when a cache file or a
    // built-in package is there, else when the refresh it starts ends.
    static void getCloudDeviceDisposition(Completion completion);
    static void checkProductReleaseStatus(bool flag);
    static void getCloudDeviceConfig();
    static void parseConfigurationFile();
    // false when the archive is missing or could not be unpacked entirely.
    static bool unzipFileAtPath(const std::filesystem::path& path);
    static void writeDeviceDataToFile();
    // true when a cache file exists and parses; it is then in the session record.
    static bool checkLocalCloudConfig();

    static std::string getDeviceImageCode();
    static std::string getServiceImageCode();
    static std::string getTabImageCode();
    // Image text of a file of the download folder; "" when missing or not a plain file name.
    static std::string getImageCodeWith(const std::string& fileName);
    static std::vector<std::string> getAllImageNames();
    static std::optional<std::string> getTheImagAccordingToThePath(
        const std::filesystem::path& path);
    static std::map<std::string, std::string> getRequestDatas();

    // Documents/Download/<model number>
    static std::filesystem::path downloadFolder();

    // The 128-bit text of the mouse's matched Bluetooth LE service; "" until the Bluetooth link
    // provides it.
    static void setBluetoothUuidSource(std::function<std::string()> source);
    // Callers still waiting for a refresh to end.
    static size_t waitingCount();
};

}  // namespace mivora
