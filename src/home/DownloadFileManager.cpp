/*
 * Decides whether a page address is a file download, fetches it and offers it for saving.
 * downloadFile hands the address to the HTTP client, and a successful reply goes to offer. offer
 * derives a suggested name from Content-Disposition, else from the address's last path segment. It
 * takes the type from that name for http addresses, or from the MIME table for data: addresses,
 * and drops pages and unknown types. It then passes a base name, the type and a copy of the body
 * to a FileSaver; the static helpers keep no state and can be called on their own.
 */
#include "home/DownloadFileManager.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>

#include "core/Log.h"
#include "core/LogText.h"
#include "core/language/PWLLocalizedString.h"
#include "core/ui/HXToastManager.h"
#include "home/FileSaver.h"
#include "platform/FileDialog.h"
#include "platform/HttpClient.h"

namespace mivora {

namespace {

// One row of the data: table: an address whose text after "data:" starts with prefix gets type.
struct MimeRow {
    std::string_view prefix;
    std::string_view type;
};

// Searched in order; several types differ from the ones usually given to the MIME type.
constexpr std::array<MimeRow, 15> kMimeTable = {{
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/msword", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/octet-stream", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"application/pdf", "pdf"},
    {"attachment/file", "jpeg"},
    {"application/zip", "xmind"},
    {"image/png", "png"},
    {"image/jpeg", "jpeg"},
    {"image/gif", "gif"},
    {"audio/mpeg", "mpeg"},
    {"video/mp4", "mp4"},
    {"text/plain", "txt"},
    {"image/svg", "svg"},
}};

// Endings that mark an address as a file link in isDownload; the match is exact, so letter case
// counts.
constexpr std::array<std::string_view, 11> kDownloadSuffixes = {
    ".pptx", ".docx", ".doc", ".xls", ".xlsx", ".pdf", ".zip", ".ppt", ".txt", ".jpg", ".png"};

bool endsWithSuffix(std::string_view text) {
    return std::any_of(kDownloadSuffixes.begin(), kDownloadSuffixes.end(),
                       [text](std::string_view s) { return text.ends_with(s); });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs only, from both ends; used around Content-Disposition parameters, their
// names and their values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

DownloadFileManager::DownloadFileManager(Collaborators collaborators)
    : c_(std::move(collaborators)) {}

DownloadFileManager& DownloadFileManager::shared() {
    static DownloadFileManager* shared = new DownloadFileManager(Collaborators{
        // never destroyed
        HttpClient::shared(), HXToastManager::sharedHXToastManager(), FileDialog::shared(),
        [](const std::string& text) { return PWLLocalizedString::pwlAppLocalizedString(text); }});
    return *shared;
}

std::string DownloadFileManager::getFileSuffixWithFileName(
    const std::optional<std::string>& fileName, std::string_view address) {
    // Any address starting with "http" (https too) takes the type from the name:
    // "report.final.pdf" gives "pdf", a name with no "." gives the whole name, and no name gives
    // "".
    if (address.starts_with("http")) {
        if (!fileName) return "";
        const size_t dot = fileName->rfind('.');
        return dot == std::string::npos ? *fileName : fileName->substr(dot + 1);
    }
    // Rows are tried in table order and the first prefix that matches after "data:" wins, so
    // "data:image/png;base64,..." gives "png"; an address that is neither http nor data: matches
    // no row and gives "".
    for (const MimeRow& row : kMimeTable)
        if (address.starts_with("data:") && address.substr(5).starts_with(row.prefix))
            return std::string(row.type);
    return "";
}

bool DownloadFileManager::isDownload(std::string_view address) {
    // data:image/png and data:att addresses count as downloads whatever follows, as does any
    // address ending in a listed suffix.
    if (address.starts_with("data:image/png") || address.starts_with("data:att") ||
        endsWithSuffix(address))
        return true;
    if (address.starts_with("http")) return endsWithSuffix(address.substr(0, address.find('?')));
    return false;
}

std::optional<std::string> DownloadFileManager::dispositionFileName(std::string_view value) {
    std::optional<std::string> plain, extended;
    size_t i = 0;
    // Walks the value one ";"-separated parameter at a time; a later parameter of the same name
    // replaces an earlier one.
    while (i < value.size()) {
        // One parameter: up to the next ";" outside quotes.
        size_t end = i;
        bool quoted = false;
        for (; end < value.size(); ++end) {
            if (value[end] == '"') quoted = !quoted;
            // Inside quotes a backslash skips the next character, so an escaped quote does not end
            // the quoted part and an escaped ";" does not end the parameter.
            if (value[end] == '\\' && quoted && end + 1 < value.size()) ++end;
            if (value[end] == ';' && !quoted) break;
        }
        const std::string_view part = trim(value.substr(i, end - i));
        // Steps past the ";" or the end, so the outer loop stops after the last parameter.
        i = end + 1;
        const size_t eq = part.find('=');
        // Parameters without "=", such as a leading "attachment", are ignored.
        if (eq == std::string_view::npos) continue;
        const std::string name = lower(trim(part.substr(0, eq)));
        std::string_view raw = trim(part.substr(eq + 1));
        // For filename*=UTF-8''my%20file.pdf the text after the second quote, "my%20file.pdf", is
        // decoded; the charset and language are not used, and a value lacking either quote is
        // skipped.
        if (name == "filename*") {
            // charset'language'percent-encoded
            const size_t first = raw.find('\''), second = raw.find('\'', first + 1);
            if (first == std::string_view::npos || second == std::string_view::npos) continue;
            extended = HttpClient::percentDecode(raw.substr(second + 1), false);
        } else if (name == "filename") {
            std::string text;
            // A quoted value loses its quotes and has each backslash escape reduced to the escaped
            // character; an unquoted value is kept as written.
            if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
                raw = raw.substr(1, raw.size() - 2);
                for (size_t k = 0; k < raw.size(); ++k) {
                    if (raw[k] == '\\' && k + 1 < raw.size()) ++k;
                    text += raw[k];
                }
            } else {
                text = std::string(raw);
            }
            plain = text;
        }
    }
    // An empty filename* falls back to filename, and an empty filename gives no name at all.
    if (extended && !extended->empty()) return extended;
    if (plain && !plain->empty()) return plain;
    return std::nullopt;
}

std::string DownloadFileManager::suggestedFileName(const std::optional<std::string>& disposition,
                                                   std::string_view address,
                                                   std::string_view contentType) {
    if (disposition)
        if (auto name = dispositionFileName(*disposition)) return *name;
    // A data: address never yields a name of its own.
    if (address.starts_with("data:")) return "download";
    std::string_view path = address.substr(0, address.find_first_of("?#"));
    if (const size_t scheme = path.find("://"); scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        const size_t slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    std::string last(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (last.empty()) last = "download";
    // A web page's address often has no extension; its type still says it is a page.
    if (contentType == "text/html" && last.find('.') == std::string::npos) last += ".html";
    return last;
}

std::string DownloadFileManager::baseName(std::string_view name) {
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string out(name);
    // NUL characters become "_" so the name stays one C string for the file system.
    std::replace(out.begin(), out.end(), '\0', '_');
    // Only "/" separates segments: "../x.pdf" and "/a/b/x.pdf" both give "x.pdf", while "", ".",
    // ".." and a name of only slashes give "download".
    if (out.empty() || out == "." || out == "..") return "download";
    return out;
}

void DownloadFileManager::downloadFile(const std::string& address,
                                       std::function<void()> finished) {
    HttpRequest request;
    request.url = address;
    request.acceptedTypes = {};      // any type: documents, archives, pictures
    request.acceptsDataUrls = true;  // files a page built itself
    request.timeoutSeconds = 600;    // a document of tens of megabytes on a slow line
    request.maxBytes = HttpRequest::kDownloadBytes;
    // Exactly one of the two runs.
    auto done = std::make_shared<std::function<void()>>(std::move(finished));
    c_.http.fetchBytes(
        request,
        [this, address, done](HttpReply reply) { offer(address, reply, std::move(*done)); },
        [done](HttpFailure failure) {
            // Also every reply that is not 2xx: an error page is not the file.
            HXLog("download failed ({}): {}", failure.status, log::clip(failure.reason));
            if (*done) (*done)();
        });
}

void DownloadFileManager::offer(const std::string& address, const HttpReply& reply,
                                std::function<void()> finished) {
    // An empty body, even on a successful reply, ends the download without a panel.
    if (reply.body.empty()) {
        HXLog("download gave no data");
        if (finished) finished();
        return;
    }
    // Only a base name is ever offered ("../x.pdf" is "x.pdf"), before and after decoding, so
    // neither the name nor the type appended to it can leave the chosen folder.
    const std::string suggested =
        suggestedFileName(reply.header("Content-Disposition"), address, reply.contentType);
    // The type comes from the undecoded base name, or from the MIME table for a data: address,
    // whose suggested name is always "download".
    const std::string type = getFileSuffixWithFileName(baseName(suggested), address);
    if (type.empty() || type == "html") {  // a page, or nothing known: not a file
        if (finished) finished();
        return;
    }
    // The shown name is decoded, so "my%20file.pdf" is offered as "my file.pdf".
    const std::string shown = baseName(HttpClient::percentDecode(suggested, false));
    // The body is copied into a shared string owned by the panel's callback, since the reply and
    // this call are gone when the user answers; the saver itself is a temporary.
    FileSaver(c_.fileDialog, c_.toast, c_.localize)
        .save(shown, type,
              std::make_shared<const std::string>(reply.body.begin(), reply.body.end()),
              [finished = std::move(finished)](bool) {
                  // Saved, cancelled or failed, finished runs the same way; the result is not
                  // passed on.
                  if (finished) finished();
              });
}

}  // namespace mivora
