#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace mivora {

class Dispatch;
class HXToastManager;
class NotificationCenter;
class ServiceSettings;

// The user's feedback as an e-mail to the feedback mailbox, over SMTP with TLS from the first
// byte on port 465. The account comes from the service settings: "mailHost" (a host name, or
// host:port), "mailSender" and "mailPassword"; "mailCaFile" optionally names extra trusted
// certificates. None of them is ever logged.
class SendEmailManager {
  public:
    // The log is attached from its last this many bytes on.
    static constexpr size_t kAttachedLogBytes = 1 << 20;

    struct Mail {
        std::string phoneNum, text, contact;
        bool withLog = false;
        std::string logFilepath;  // empty: no log file known
    };
    // The outcome of one send, an empty error text meaning success.
    using Sender = std::function<std::string(const Mail&)>;

    SendEmailManager(ServiceSettings& settings, HXToastManager& toast, Dispatch& dispatch,
                     NotificationCenter& center);

    // Builds and sends the mail in the background; the toast and, on success,
    // "SendEmailCloseNotification" follow on the main loop. Returns at once.
    static void sendEmail(const std::string& phoneNum, const std::string& text,
                          const std::string& contactPerson, bool isUpdateFile);
    void send(const std::string& phoneNum, const std::string& text,
              const std::string& contactPerson, bool isUpdateFile);

    // "contact\nphone\ntext", each escaped for HTML.
    static std::string htmlBody(const std::string& contact, const std::string& phoneNum,
                                const std::string& text);

  private:
    std::string deliver(const Mail& mail) const;

    ServiceSettings& settings_;
    HXToastManager& toast_;
    Dispatch& dispatch_;
    NotificationCenter& center_;
};

}  // namespace mivora
