#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivora::test {

// Speech made on this machine: espeak-ng speaks the text, sox turns it into 16 kHz mono signed
// 16-bit little-endian PCM. Empty when a tool is missing or fails.
std::vector<uint8_t> spokenPcm(const std::string& text, int wordsPerMinute = 140);

// Whether espeak-ng and sox are installed.
bool speechToolsAvailable();

// The PCM cut into the 1280-byte (40 ms) buffers a voice session delivers.
std::vector<std::vector<uint8_t>> sessionBuffers(const std::vector<uint8_t>& pcm);

}  // namespace mivora::test
