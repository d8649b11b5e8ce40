/*
 * Sends a feedback mail over SMTPS with libcurl. The contact, phone number and text go in as an
 * escaped HTML part, and the tail of the log file can be added as an attachment. sendEmail uses a
 * process-wide manager whose send copies the inputs into a Mail and runs deliver through
 * Dispatch::backgroundThen. From deliver's error text (empty on success) it shows a toast, and on
 * success it posts SendEmailCloseNotification. deliver reads the mail host, sender and password
 * from the settings, logs in as the sender and mails the sender's own mailbox.
 */
#include "core/services/SendEmailManager.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/NotificationCenter.h"
#include "core/storage/ServiceSettings.h"
#include "core/ui/HXToastManager.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {

constexpr const char* kSubject = "问题反馈";
constexpr const char* kDisplayName = "zentro";
// Seconds: the connect limit and the whole-transfer limit passed to libcurl.
constexpr long kConnectTimeout = 20;
constexpr long kTimeout = 120;

// The user's fields go into an HTML part, so markup characters become entities; "a<b" is sent as
// "a&lt;b".
std::string escapeHtml(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A header value outside ASCII as one RFC 2047 encoded word.
std::string encodedWord(const std::string& text) {
    return "=?UTF-8?B?" + coding::hx_base64EncodeString(text) + "?=";
}

// A header must not be split or extended by what a setting holds.
bool headerSafe(const std::string& s) {
    // Also rejects angle brackets, which would end the address inside <...>.
    return s.find_first_of("\r\n<>") == std::string::npos;
}

// Unique per mail: random bytes at the sender's domain (time when no random bytes are to be had).
std::string messageId(const std::string& sender) {
    unsigned char random[16];
    const std::string local = RAND_bytes(random, sizeof random) == 1
                                  ? coding::lowerHex(random, sizeof random)
                                  : coding::hx_currentTimeStr();
    return "<" + local + sender.substr(sender.find('@')) + ">";
}

// Deleters so that the easy handle, the MIME tree and the lists are freed on every return path of
// deliver.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

SendEmailManager::SendEmailManager(ServiceSettings& settings, HXToastManager& toast,
                                   Dispatch& dispatch, NotificationCenter& center)
    : settings_(settings), toast_(toast), dispatch_(dispatch), center_(center) {}

void SendEmailManager::sendEmail(const std::string& phoneNum, const std::string& text,
                                 const std::string& contactPerson, bool isUpdateFile) {
    // Created on first use and never deleted, so the this captured by the background task stays
    // valid.
    static SendEmailManager* manager =
        new SendEmailManager(ServiceSettings::shared(), HXToastManager::sharedHXToastManager(),
                             Dispatch::shared(), NotificationCenter::defaultCenter());
    manager->send(phoneNum, text, contactPerson, isUpdateFile);
}

std::string SendEmailManager::htmlBody(const std::string& contact, const std::string& phoneNum,
                                       const std::string& text) {
    // The fields are separated by plain newlines, which HTML renders as spaces.
    return escapeHtml(contact) + "\n" + escapeHtml(phoneNum) + "\n" + escapeHtml(text);
}

void SendEmailManager::send(const std::string& phoneNum, const std::string& text,
                            const std::string& contactPerson, bool isUpdateFile) {
    // Global set-up is not thread-safe in this libcurl: do it here, on the main loop.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // The Mail is copied into the background task, so the caller's strings may go away. The log
    // path is taken now, and is "" when unset.
    Mail mail{phoneNum, text, contactPerson, isUpdateFile,
              HXUserInfoData::sharedHXUserInfoData().logFilepath.value_or("")};
    dispatch_.backgroundThen([this, mail] { return deliver(mail); },
                             [this](std::string error) {
                                 // Any non-empty text from deliver is a failure; the close
                                 // notification is posted only after success.
                                 if (!error.empty()) {
                                     toast_.showText("Error sending email", 2);
                                     HXLog("Error sending email: {}", error);
                                     return;
                                 }
                                 toast_.showText("Successfully sent email", 2);
                                 center_.post("SendEmailCloseNotification");
                             });
}

std::string SendEmailManager::deliver(const Mail& mail) const {
    const auto host = settings_.lookup("mailHost");
    const auto sender = settings_.lookup("mailSender");
    const auto password = settings_.lookup("mailPassword");
    // All three settings must be configured, or no transfer is started.
    if (!host.configured() || !sender.configured() || !password.configured())
        return std::string("mail account ") + ServiceSettings::kNotConfigured;
    if (!headerSafe(*sender.value) || sender.value->find('@') == std::string::npos)
        return "the sender mailbox setting is not a mailbox";
    // A host may carry a port after ':' but no path, user part or blanks.
    if (host.value->find_first_of("/?#@ \r\n") != std::string::npos)
        return "the mail host setting is not a host name";

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return "could not start the mail transfer";
    CURL* c = curl.get();
    const std::string& from = *sender.value;
    const bool hasPort = host.value->find(':') != std::string::npos;
    // Without a port, 465 (the implicit-TLS SMTP port) is used; "smtp.x.org:587" is used as given.
    const std::string url = "smtps://" + *host.value + (hasPort ? "" : ":465");
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Only smtps is allowed, and CURLUSESSL_ALL makes the transfer fail rather than go
    // unencrypted.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtps");
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_USERNAME, from.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.value->c_str());
    // The account's own address is both the envelope sender and the only recipient, so the
    // feedback lands in that mailbox.
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    std::unique_ptr<curl_slist, ListDeleter> rcpt(
        curl_slist_append(nullptr, ("<" + from + ">").c_str()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    if (const auto ca = settings_.lookup("mailCaFile"); ca.configured())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.value->c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kTimeout);
    // Keeps libcurl from using signals for its timeouts, since this runs as a background task.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    std::string date = coding::hx_rfc1123String();
    // A date ending in "GMT" gets a numeric zone by replacing its last three characters: "...:00
    // GMT" becomes "...:00 +0000".
    if (date.ends_with(" GMT")) date.replace(date.size() - 3, 3, "+0000");
    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add = [&headers](const std::string& line) {
        // curl_slist_append returns the list head, which is taken back into headers.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    add("Date: " + date);
    add("From: " + encodedWord(kDisplayName) + " <" + from + ">");
    add("To: " + from);
    add("Subject: " + encodedWord(kSubject));
    add("Message-ID: " + messageId(from));
    // With a MIME post over SMTP, libcurl sends the CURLOPT_HTTPHEADER entries as the mail
    // headers.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    const std::string body = htmlBody(mail.contact, mail.phoneNum, mail.text);
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data(part, body.data(), body.size());
    curl_mime_type(part, "text/html; charset=UTF-8");
    // Base64 keeps the UTF-8 body within SMTP's line limits.
    curl_mime_encoder(part, "base64");
    std::string log;
    if (mail.withLog) {
        // The end of the log tells what went wrong; a mail does not carry a whole launch's log.
        // An unreadable log still leaves a (then empty) attachment, so the mailbox sees it.
        if (auto tail = log::tail(mail.logFilepath, SendEmailManager::kAttachedLogBytes))
            log = std::move(*tail);
        else
            HXLog("the log file cannot be read; the attachment is empty");
        part = curl_mime_addpart(mime.get());
        curl_mime_data(part, log.data(), log.size());
        curl_mime_filename(part, "macosx.log");
        curl_mime_type(part, "text/plain; charset=UTF-8");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK) return "";
    // libcurl's generic text for the code, followed by the error buffer's detail when libcurl
    // filled it.
    return std::string(curl_easy_strerror(result)) +
           (errorText[0] ? std::string(": ") + errorText : "");
}

}  // namespace mivora
