#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/HXMouseInfoItem.h"

namespace mivora {

class CloudDeviceModel;

// The one in-memory record of the running session and the current device. Main thread only;
// nothing here is persisted.
class HXUserInfoData {
  public:
    HXUserInfoData() = default;
    HXUserInfoData(const HXUserInfoData&) = delete;
    HXUserInfoData& operator=(const HXUserInfoData&) = delete;

    static HXUserInfoData& sharedHXUserInfoData();

    // Never empty: an empty record is made when none is held, and stays the same object until
    // someone stores another one. A device-information report replaces the record whole, so a
    // reader needing several fields reads them from one fetched record.
    std::shared_ptr<HXMouseInfoItem> mouseInfoItem();
    // nullptr clears the record (the device went away). The cloud configuration is dropped
    // when the device goes away or the model number changes, the device token when the device
    // goes away or the serial number changes.
    void setMouseInfoItem(std::shared_ptr<HXMouseInfoItem> item);

    std::optional<std::string> userToken;
    std::optional<std::string> ipAddress;
    nlohmann::json deviceConfig;  // null until a cloud configuration is held
    std::shared_ptr<CloudDeviceModel> deviceModel;
    int64_t netStatus = 0;  // -1 unknown, 0 none, 1 cellular, 2 Wi-Fi
    bool bootUpSwitch = false;
    std::optional<std::string> logFilepath;

  private:
    std::shared_ptr<HXMouseInfoItem> mouseInfoItem_;
};

}  // namespace mivora
