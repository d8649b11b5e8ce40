/*
 * Loads the current model's built-in package from a resource tree. A recursive walk finds each
 * folder whose name, up to the first dot, equals the model number padded to two digits. Each file
 * in such a folder is read, and device.json is parsed into the package document, a
 * LocalDeviceModel and base64 PNG texts for its image members. A broken device.json clears what
 * the walk had loaded, so the answers fall back to defaults. Listings are sorted by name
 * throughout, and a separate launch scan collects every package's identification entries.
 */
#include "profiles/DeviceConfigManger.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/HXUserInfoData.h"
#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/language/LanguageManger.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"
#include "core/ui/ImagePZ.h"
#include "profiles/CloudFileManager.h"

namespace mivora {

namespace fs = std::filesystem;

namespace {

// Entries of a folder sorted by name, so what gets loaded never depends on the file system's
// listing order.
bool listSorted(const fs::path& folder, std::vector<fs::directory_entry>& out, std::string& error) {
    // On an error the output is cleared, so callers never see a partial listing.
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(*it);
    if (ec) {
        error = ec.message();
        out.clear();
        return false;
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    return true;
}

// The file an image member names, when it stays inside the package folder: a relative name
// without "..", whose real path (links followed) is still under the package's.
std::optional<fs::path> imageInPackage(const fs::path& package, const std::string& name) {
    const fs::path relative(name);
    // Absolute names and any ".." part are refused before the file system is touched.
    if (name.empty() || relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(package, ec);
    if (ec) return std::nullopt;
    const fs::path file = fs::weakly_canonical(root / relative, ec);
    if (ec) return std::nullopt;
    // The root must be a full prefix of the file, and the file must go past it. For a root
    // /r/05.a, "img/p.png" gives /r/05.a/img/p.png and passes. "." resolves to the root itself and
    // is refused, and so is a link that resolves outside the folder.
    const auto [rootEnd, fileAt] =
        std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (rootEnd != root.end() || fileAt == file.end()) return std::nullopt;
    return file;
}

bool isFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_directory(ec);
}

std::optional<std::string> readFile(const fs::path& path, std::string& error) {
    std::error_code ec;
    // A directory is reported with its own error text and is not left to the stream.
    if (fs::is_directory(path, ec)) {
        error = std::make_error_code(std::errc::is_a_directory).message();
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno can be zero after a failed open, so ENOENT is reported in that case.
        error = std::error_code(errno ? errno : ENOENT, std::generic_category()).message();
        return std::nullopt;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = std::make_error_code(std::errc::io_error).message();
        return std::nullopt;
    }
    return data;
}

// The image fields in the order the package's members are read.
using ImageField = std::optional<std::string>;

}  // namespace

DeviceConfigManger::DeviceConfigManger(HXUserInfoData& session, UserDefaults& defaults,
                                       fs::path resources)
    : session_(session),
      defaults_(defaults),
      resources_(std::move(resources)),
      imageCode_([](const std::string&) { return std::string(); }) {
    // The stored tab table ("FMDBDeviceAiConfigKeys") is made on its first use.
}

DeviceConfigManger& DeviceConfigManger::sharedDeviceConfigManger() {
    // Built once on first use, as a function-local static. It is wired to CloudFileManager's image
    // lookup and to the language manager's title tables.
    static DeviceConfigManger* shared = [] {
        auto* manager = new DeviceConfigManger(  // never destroyed
            HXUserInfoData::sharedHXUserInfoData(), UserDefaults::standardUserDefaults(),
            Paths::resources());
        manager->setImageCodeLookup(&CloudFileManager::getImageCodeWith);
        manager->setTitleTables(
            [] { return LanguageManger::sharedLanguageManger().appLanguages(); },
            [] { return LanguageManger::sharedLanguageManger().chianLanguages(); });
        return manager;
    }();
    return *shared;
}

fs::path DeviceConfigManger::deviceConfigsFolder() const {
    return resources_ / "DeviceConfigs";
}

void DeviceConfigManger::setImageCodeLookup(ImageCodeLookup lookup) {
    // An empty function is replaced by the "" lookup, so imageCode_ is always callable.
    if (lookup)
        imageCode_ = std::move(lookup);
    else
        imageCode_ = [](const std::string&) { return std::string(); };
}

// ---- the current model's package ---------------------------------------------------------------

void DeviceConfigManger::listFilesAndDirectoriesAt(const fs::path& path) {
    // The package and image names are cleared before the walk. The prefix is the model number with
    // at least two digits, e.g. 5 gives "05" and 123 gives "123".
    package_ = Package{};
    imageNames_.clear();
    walk(path, fmt::format("{:02d}", modelNumber()));
}

void DeviceConfigManger::walk(const fs::path& path, const std::string& prefix) {
    std::vector<fs::directory_entry> entries;
    std::string error;
    if (!listSorted(path, entries, error)) {
        HXLog("Error: {}", error);
        return;
    }
    for (const auto& entry : entries) {
        if (!isFolder(entry)) continue;
        const std::string name = entry.path().filename().string();
        // The name up to its first dot must equal the prefix: "05.mouse" and "05" match model 5,
        // while "050" and "15.x" do not. A matched folder is still walked into.
        if (name.substr(0, name.find('.')) == prefix) {
            HXLog("Test Directory: {}", name);
            isLocalFile_ = true;
            processTestDirectoryAtPath(entry.path());
        }
        walk(entry.path(), prefix);
    }
}

void DeviceConfigManger::processTestDirectoryAtPath(const fs::path& path) {
    std::vector<fs::directory_entry> entries;
    std::string error;
    if (!listSorted(path, entries, error)) {
        HXLog("Error: {}", error);
        return;
    }
    // Every non-folder entry is processed, not only JSON files. One failing file marks the whole
    // package broken.
    bool intact = true;
    for (const auto& entry : entries) {
        if (isFolder(entry)) continue;
        HXLog("File: {}", entry.path().filename().string());
        if (!processJSONFileAtPath(entry.path(), path)) intact = false;
    }
    if (!intact) {
        // A broken profile must not leave images or names of this or an earlier folder behind.
        HXLog("Package {} has no usable device.json; using the defaults", path.filename().string());
        package_ = Package{};
        imageNames_.clear();
    }
}

bool DeviceConfigManger::processJSONFileAtPath(const fs::path& path, const fs::path& superFile) {
    std::string error;
    auto data = readFile(path, error);
    const bool isProfile = path.string().ends_with("device.json");
    // An unreadable device.json fails the package; an unreadable file of any other name is
    // ignored.
    if (!data) {
        HXLog("Failed to read JSON file at path {}, error: {}", path.string(), error);
        return !isProfile;
    }

    // Each call lists the folder's .png names anew, so imageNames_ holds the names of the last
    // folder processed.
    imageNames_.clear();
    std::vector<fs::directory_entry> entries;
    if (listSorted(superFile, entries, error)) {
        for (const auto& entry : entries) {
            std::string name = entry.path().filename().string();
            if (name.ends_with(".png")) imageNames_.push_back(std::move(name));
        }
    }
    if (!isProfile) return true;

    const std::optional<nlohmann::json> parsed = JsonParse::parse(*data);
    if (!parsed || !parsed->is_object()) return false;
    const nlohmann::json& doc = *parsed;
    package_.jsonDic = doc;
    package_.localModel =
        std::make_shared<const LocalDeviceModel>(model::fromJson<LocalDeviceModel>(doc));

    // Each image member maps to its Package field through a pointer to member. An absent member
    // leaves the field as it was. A member that is not a string, points outside the package or is
    // not a readable image clears the field.
    const std::pair<const char*, ImageField Package::*> images[] = {
        {"productImage", &Package::deviceImageBase64Str},
        {"serviceImage", &Package::servicemageBase64Str},
        {"brandImage", &Package::brandImageBase64Str},
        {"productBottomImage", &Package::bottomImageBase64Str},
        {"productTypeImage", &Package::voiceImageBase64Str},
        {"productMImage", &Package::mImageBase64Str},
        {"productAiImage", &Package::aiImageBase64Str},
        {"productTransImage", &Package::transImageBase64Str},
        {"titleImage", &Package::titleImageBase64Str},
        {"tabImage", &Package::tabImageBase64Str},
    };
    for (const auto& [member, field] : images) {
        auto it = doc.find(member);
        if (it == doc.end()) continue;
        const auto file =
            it->is_string() ? imageInPackage(superFile, it->get<std::string>()) : std::nullopt;
        package_.*field = file ? getTheImagAccordingToThePath(*file) : std::nullopt;
    }
    return true;
}

std::optional<std::string> DeviceConfigManger::getTheImagAccordingToThePath(const fs::path& path) {
    GError* error = nullptr;
    // Any format gdk-pixbuf reads is accepted and then re-encoded as PNG, so the text is always
    // PNG data.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!pixbuf) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const std::vector<uint8_t> png = pz::pz_PNGData(pixbuf);
    g_object_unref(pixbuf);
    if (png.empty()) return std::nullopt;
    gchar* encoded = g_base64_encode(png.data(), png.size());
    const std::string flat(encoded);
    g_free(encoded);

    std::string text;
    text.reserve(flat.size() + flat.size() / 32);
    // Splits the base64 into 64-character lines joined by CR LF. For example, 150 characters give
    // lines of 64, 64 and 22 with two separators. Reserving size/32 extra covers the two bytes
    // added per 64 characters.
    for (size_t at = 0; at < flat.size(); at += 64) {
        if (at) text += "\r\n";
        text.append(flat, at, 64);
    }
    return text;
}

std::optional<std::string> DeviceConfigManger::getImageStr(const std::string& imageName) const {
    // Only the last name component is used, so "a/b/icon" reads resources/images/icon.png, while
    // "x.jpg" keeps its own extension.
    fs::path file = resources_ / "images" / fs::path(imageName).filename();
    if (!file.has_extension()) file += ".png";
    return getTheImagAccordingToThePath(file);
}

// ---- the launch scan
// -----------------------------------------------------------------------------

void DeviceConfigManger::getAllDeviceConfigDatas(const fs::path& path) {
    std::vector<fs::directory_entry> entries;
    std::string error;
    if (!listSorted(path, entries, error)) {
        HXLog("Error: {}", error);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const auto& entry : entries) {
        std::error_code ec;
        const fs::path file = entry.path() / "device.json";
        // Only subfolders holding a regular device.json are read. A file that does not parse, is
        // not an object or has no identification array is skipped without a log.
        if (!isFolder(entry) || !fs::is_regular_file(file, ec)) continue;
        auto data = readFile(file, error);
        if (!data) {
            HXLog("Error: {}", error);
            continue;
        }
        const std::optional<nlohmann::json> doc = JsonParse::parse(*data);
        if (!doc || !doc->is_object()) continue;
        auto list = doc->find("identification");
        if (list == doc->end() || !list->is_array()) continue;
        // pidList_ is only appended to here, so a second scan adds the same entries again.
        for (const auto& element : *list)
            if (element.is_object() && element.contains("pid")) pidList_.push_back(element);
    }
    // Timing starts after the listing. The logged count covers every entry of the folder, skipped
    // ones included.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    HXLog("读取 {} 个 JSON 文件，总耗时: {:.2f} 秒", entries.size(), elapsed.count());
}

std::vector<std::string> DeviceConfigManger::uuidList() {
    // Returns a fresh copy of a fixed list on each call, in this order.
    return {"fff0",
            "fff1",
            "fff2",
            "fff3",
            "b4fa9a50-b4fe-49bd-b55b-d949ba0c8beb",
            "0783fff1-8535-b5a0-7140-a304d2495cb8",
            "0783fff2-8535-b5a0-7140-a304d2495cb8",
            "0783b03e-8535-b5a0-7140-a304d2495cb8",
            "b03f",
            "b03e"};
}

}  // namespace mivora
