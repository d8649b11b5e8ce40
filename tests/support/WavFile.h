#pragma once

#include <cstdint>
#include <string>

namespace mivora::test {

// A mono 16-bit PCM WAV file of a sine tone, as bytes.
std::string sineWav(double seconds, uint32_t rate = 16000, double frequency = 440);

}  // namespace mivora::test
