#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/KeyEventSink.h"

namespace mivora::test {

// Records the dispatcher calls as texts: "bt:1", "key:21".
class FakeKeyEventSink : public KeyEventSink {
  public:
    std::vector<std::string> calls;
    void setIsBluetooth(bool isBluetooth) override {
        calls.push_back(isBluetooth ? "bt:1" : "bt:0");
    }
    void pressEventHandle(int32_t code) override { calls.push_back("key:" + std::to_string(code)); }
};

}  // namespace mivora::test
