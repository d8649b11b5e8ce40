#pragma once

#include <cstdint>
#include <string>

namespace mivora {

class OTAManagerTest;

// What the firmware engine reports when an update fails.
struct OTAError {
    std::string domain;  // the message itself
    int64_t code = 0;
    std::string failureReason;         // the message
    std::string localizedDescription;  // "Code: <code>, <message>"
};

// Receives the firmware engine's reports: start on the caller's thread, the rest on the main
// loop.
class OTAManagerTestDelegate {
  public:
    virtual ~OTAManagerTestDelegate() = default;
    virtual void onOTAUpdateStart(OTAManagerTest& manager) = 0;
    // progress runs from 0 to 100.
    virtual void onOTAUpdateStatusDidChange(OTAManagerTest& manager, float withProgress) = 0;
    virtual void onOTAUpdateStatusCompletion(OTAManagerTest& manager) = 0;
    virtual void onOTAUpdateStatusFailure(OTAManagerTest& manager, const OTAError& error) = 0;
};

}  // namespace mivora
