#pragma once

#include <cstdint>

namespace mivora {

// The key-event dispatcher as the report parser sees it: the Bluetooth flag first, then the code.
class KeyEventSink {
  public:
    virtual ~KeyEventSink() = default;
    virtual void setIsBluetooth(bool isBluetooth) = 0;
    virtual void pressEventHandle(int32_t code) = 0;
};

}  // namespace mivora
