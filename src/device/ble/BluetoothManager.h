#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mivora {

class ConnectionDataManager;

// The router of every value the attached peripheral delivers: to the firmware engine while it
// has set its block, else to the report parser. Main loop only.
class BluetoothManager {
  public:
    using Bytes = std::vector<uint8_t>;
    // The characteristic's UUID text tells firmware answers from the other reports.
    using OtaUpdateBlock = std::function<void(const std::string& hexText, const Bytes& value,
                                              const std::string& characteristicUuid)>;

    // parser is not owned and must outlive this object.
    explicit BluetoothManager(ConnectionDataManager& parser);
    BluetoothManager(const BluetoothManager&) = delete;
    BluetoothManager& operator=(const BluetoothManager&) = delete;

    static BluetoothManager& sharedBluetoothManager();

    void receivedMessage(const Bytes& value, const std::string& characteristicUuid = "");
    // An empty block removes the firmware consumer; values reach the parser again.
    void bleOtaUpdateCallBack(OtaUpdateBlock block) { otaUpdateBlock = std::move(block); }

    OtaUpdateBlock otaUpdateBlock;

  private:
    ConnectionDataManager& parser_;
};

}  // namespace mivora
