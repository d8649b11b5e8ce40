#include "support/SmtpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "core/Coding.h"
#include "support/Wait.h"

namespace mivora::test {

namespace {

void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Reads one byte at a time so nothing past the CRLF is consumed. Returns false on a closed or
// failed read, or once a line grows past 1 MiB without a CRLF.
bool readLine(SSL* ssl, std::string& line) {
    line.clear();
    char c = 0;
    while (SSL_read(ssl, &c, 1) == 1) {
        line += c;
        if (line.ends_with("\r\n")) {
            line.resize(line.size() - 2);
            return true;
        }
        if (line.size() > 1 << 20) return false;
    }
    return false;
}

void reply(SSL* ssl, const std::string& text) {
    std::string line = text + "\r\n";
    SSL_write(ssl, line.data(), static_cast<int>(line.size()));
}

// Only s is folded to upper case, so prefix must be written in upper case.
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

SmtpsServer::SmtpsServer(std::filesystem::path folder, bool rejectLogin)
    : caFile_(folder / "smtps-ca.pem"), rejectLogin_(rejectLogin) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago to a day ahead, so small clock differences do not make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // CA:TRUE lets the written file serve as the client's trusted root, and the IP SAN lets the
    // certificate match 127.0.0.1.
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    // Issuer equals subject, and signing with its own key makes the certificate self-signed.
    X509_sign(cert, key, EVP_sha256());

    FILE* f = std::fopen(caFile_.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write the test certificate");
    PEM_write_X509(f, cert);
    std::fclose(f);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    ctx_ = ctx;
    // The context took its own references, so the local certificate and key can be freed.
    X509_free(cert);
    EVP_PKEY_free(key);

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 lets the kernel choose; getsockname reads back the port.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

SmtpsServer::~SmtpsServer() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<SmtpsServer::Received> SmtpsServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void SmtpsServer::run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // A 50 ms poll keeps accept from blocking, so an idle loop checks stop_ at least that
        // often.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A receive timeout of kWorkLimit seconds makes a stalled client's reads fail, which ends
        // its session instead of holding the thread.
        timeval timeout{kWorkLimit.count(), 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) serve(ssl);
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(fd);
    }
}

void SmtpsServer::serve(void* handle) {
    SSL* ssl = static_cast<SSL*>(handle);
    Received r;
    std::string line;
    // The decoded text is split at its first two NULs. If either is missing, user and password
    // stay empty, but the login is still answered.
    auto login = [&](const std::string& b64) {
        // PLAIN: authzid NUL user NUL password
        auto plain = coding::hx_base64DecodeString(b64).value_or("");
        auto first = plain.find('\0');
        auto second = plain.find('\0', first + 1);
        if (first != std::string::npos && second != std::string::npos) {
            r.authUser = plain.substr(first + 1, second - first - 1);
            r.authPassword = plain.substr(second + 1);
        }
        reply(ssl, rejectLogin_ ? "535 5.7.8 Authentication failed" : "235 2.7.0 Accepted");
    };
    reply(ssl, "220 127.0.0.1 ESMTP test");
    while (readLine(ssl, line)) {
        if (startsWithNoCase(line, "EHLO")) {
            reply(ssl, "250-127.0.0.1");
            reply(ssl, "250 AUTH PLAIN");
        } else if (startsWithNoCase(line, "AUTH PLAIN")) {
            // 11 is the length of "AUTH PLAIN " with its space. With nothing after it, the client
            // is prompted with 334 and sends the credentials on the next line.
            std::string rest = line.size() > 11 ? line.substr(11) : "";
            if (rest.empty()) {
                reply(ssl, "334 ");
                if (!readLine(ssl, rest)) return;
            }
            login(rest);
        } else if (startsWithNoCase(line, "MAIL FROM:")) {
            // The text after the colon is kept as sent, angle brackets and any parameters
            // included.
            r.mailFrom = line.substr(10);
            reply(ssl, "250 OK");
        } else if (startsWithNoCase(line, "RCPT TO:")) {
            r.rcptTo.push_back(line.substr(8));
            reply(ssl, "250 OK");
        } else if (startsWithNoCase(line, "DATA")) {
            reply(ssl, "354 go on");
            // A lone dot ends the data, and a leading dot the client doubled is undone, so ..x is
            // stored as .x. Each line is stored with CRLF.
            while (readLine(ssl, line) && line != ".") {
                if (line.starts_with("..")) line.erase(0, 1);
                r.data += line + "\r\n";
            }
            {
                // The lock covers only the push, so received() is not blocked while a session
                // reads.
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(r);
            }
            reply(ssl, "250 OK queued");
        } else if (startsWithNoCase(line, "QUIT")) {
            reply(ssl, "221 bye");
            return;
        } else {
            // Any other command gets a plain 250 OK.
            reply(ssl, "250 OK");
        }
    }
}

}  // namespace mivora::test
