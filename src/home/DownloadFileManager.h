#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

class FileDialog;
class HttpClient;
class HXToastManager;
struct HttpReply;

// Files offered by pages: a link to a document or a data: address the page built. Fetches the
// address on the shared HTTP client, decides the file's type and offers it in a save panel.
// Main loop only; each download is on its own until its panel is answered.
class DownloadFileManager {
  public:
    struct Collaborators {
        HttpClient& http;
        HXToastManager& toast;
        FileDialog& fileDialog;
        std::function<std::string(const std::string&)> localize;  // interface texts
    };

    explicit DownloadFileManager(Collaborators collaborators);

    static DownloadFileManager& shared();

    // finished runs once the download is over: offered and answered, or nothing to offer.
    void downloadFile(const std::string& address, std::function<void()> finished = {});

    // The file type of a suggested name for an http(s) address (after its last "."), of the
    // MIME table for a data: address; "" when none is found.
    static std::string getFileSuffixWithFileName(const std::optional<std::string>& fileName,
                                                 std::string_view address);
    static bool isDownload(std::string_view address);

    // The name a reply suggests: Content-Disposition's, else the address's last path segment
    // (http; ".html" added for a page whose segment has no extension), else "download" (a data:
    // address, whose last "/" lies inside its Base64).
    static std::string suggestedFileName(const std::optional<std::string>& contentDisposition,
                                         std::string_view address,
                                         std::string_view contentType = {});
    // The file name in a Content-Disposition value (filename*= before filename=), decoded.
    static std::optional<std::string> dispositionFileName(std::string_view value);
    // A name that stays in the chosen folder: no "/", not "." or "..", never empty.
    static std::string baseName(std::string_view name);

  private:
    void offer(const std::string& address, const HttpReply& reply,
               std::function<void()> finished);

    Collaborators c_;
};

}  // namespace mivora
