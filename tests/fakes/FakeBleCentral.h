/*
 * Stands in for the Bluetooth central. The test chooses the reported state and the
 * already-connected peripherals. Every request is appended to calls as a short text and has no
 * other effect. No delegate callback is ever made here, so the test calls the stored delegate
 * itself to report discoveries, values and connections. Written values are kept in written, in the
 * same order as the "write:" texts.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/BleCentral.h"

namespace mivora::test {

// A central whose connected peripherals and answers the test sets; records every request as a
// text ("connect:ID", "services:ID", "chars:ID/UUID", "notify:1:ID/UUID", "read:ID/UUID",
// "write:req:ID/UUID", "write:cmd:ID/UUID", "cancel:ID") and the written values.
class FakeBleCentral : public BleCentral {
  public:
    // One written value, along with whether it was sent with a response.
    struct Written {
        Bytes value;
        bool withResponse;
    };

    void setDelegate(BleCentralDelegate* d) override { delegate = d; }
    BleCentralState state() const override { return current; }
    // Counts lookups and keeps the last filter, but returns the whole connected list whatever
    // uuids are asked for.
    std::vector<BlePeripheralPtr> retrieveConnectedPeripherals(
        const std::vector<std::string>& uuids) override {
        ++retrieves;
        lastFilter = uuids;
        return connectedPeripherals;
    }
    void connect(const BlePeripheralPtr& p) override {
        calls.push_back("connect:" + p->identifier);
    }
    void cancelConnection(const BlePeripheralPtr& p) override {
        calls.push_back("cancel:" + p->identifier);
    }
    void discoverServices(const BlePeripheralPtr& p) override {
        calls.push_back("services:" + p->identifier);
    }
    void discoverCharacteristics(const BlePeripheralPtr& p, const BleServicePtr& s) override {
        calls.push_back("chars:" + p->identifier + "/" + s->uuid);
    }
    void setNotifyValue(bool on, const BlePeripheralPtr& p,
                        const BleCharacteristicPtr& c) override {
        calls.push_back(std::string("notify:") + (on ? "1:" : "0:") + p->identifier + "/" +
                        c->uuid);
    }
    void readValue(const BlePeripheralPtr& p, const BleCharacteristicPtr& c) override {
        calls.push_back("read:" + p->identifier + "/" + c->uuid);
    }
    // A single write appends both a "write:" text and a value, so the nth "write:" entry in calls
    // pairs with written[n].
    void writeValue(const Bytes& value, const BlePeripheralPtr& p, const BleCharacteristicPtr& c,
                    bool withResponse) override {
        calls.push_back(std::string("write:") + (withResponse ? "req:" : "cmd:") + p->identifier +
                        "/" + c->uuid);
        written.push_back({value, withResponse});
    }

    BleCentralDelegate* delegate = nullptr;
    // Starts Unknown until a test sets it.
    BleCentralState current = BleCentralState::Unknown;
    std::vector<BlePeripheralPtr> connectedPeripherals;
    std::vector<std::string> lastFilter;
    int retrieves = 0;
    std::vector<std::string> calls;
    std::vector<Written> written;
};

}  // namespace mivora::test
