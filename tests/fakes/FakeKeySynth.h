/*
 * Test double for key synthesis that turns each press into a text entry in presses and returns the
 * settable answer. Tests can then compare strings instead of key events.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/KeySynth.h"

namespace mivora::test {

// Records every press as one text: "ctrl+shift+0xff0d", or "0x7a,0x78 alt+shift pause 1".
class FakeKeySynth : public KeySynth {
  public:
    std::vector<std::string> presses;
    bool answer = true;

    // Prefixes always come in the order cmd, ctrl, alt, shift, whatever the bit order, and each is
    // followed by "+". With no bits set the result is empty.
    static std::string modifierText(uint32_t m) {
        std::string s;
        if (m & kCommand) s += "cmd+";
        if (m & kControl) s += "ctrl+";
        if (m & kOption) s += "alt+";
        if (m & kShift) s += "shift+";
        return s;
    }
    static std::string keyText(Key k) {
        char buf[16];
        // %#x gives lowercase hex with a 0x prefix, as in 0xff0d. A zero key prints as plain 0.
        std::snprintf(buf, sizeof buf, "%#x", k);
        return buf;
    }
    bool press(Key key, uint32_t modifiers) override {
        presses.push_back(modifierText(modifiers) + keyText(key));
        return answer;
    }
    bool pressTogether(const std::vector<Key>& keys, uint32_t modifiers, int pauseMs) override {
        std::string s = modifierText(modifiers);
        for (size_t i = 0; i < keys.size(); ++i) s += (i ? "," : "") + keyText(keys[i]);
        presses.push_back(s + " pause " + std::to_string(pauseMs));
        return answer;
    }
};

}  // namespace mivora::test
