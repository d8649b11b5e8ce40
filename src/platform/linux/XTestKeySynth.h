#pragma once

#include "platform/KeySynth.h"

namespace mivora {

// Key presses through the XTest extension on the platform layer's own X connection.
class XTestKeySynth : public KeySynth {
  public:
    bool press(Key key, uint32_t modifiers) override;
    bool pressTogether(const std::vector<Key>& keys, uint32_t modifiers, int pauseMs) override;
};

}  // namespace mivora
