#pragma once

#include <filesystem>
#include <string>

namespace mivora::test {

// A certificate authority made at run time, and a server certificate it signed for 127.0.0.1 and
// localhost. The CA certificate is written to a file so a setting can name it.
class TestCertificateAuthority {
  public:
    explicit TestCertificateAuthority(const std::filesystem::path& folder);

    const std::filesystem::path& caFile() const { return caFile_; }
    const std::string& serverCertificatePem() const { return serverCertificate_; }
    const std::string& serverKeyPem() const { return serverKey_; }

  private:
    std::filesystem::path caFile_;
    std::string serverCertificate_;
    std::string serverKey_;
};

}  // namespace mivora::test
