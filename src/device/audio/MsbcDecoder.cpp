/*
 * Decodes one mSBC frame at a time into 120 16-bit samples, using integer arithmetic only. unpack
 * checks the sync byte, the length and the CRC, reads the eight 4-bit scale factors, derives each
 * subband's bit count by loudness allocation and dequantises the 15 blocks into sample_.
 * synthesise then passes each block through the cosine matrix into the history ring and windows
 * the ring into pcm_. msbcDecode calls the two in that order and writes pcm_ out little-endian.
 * history_ and offset_ carry over between frames, so frames must arrive in stream order.
 */
#include "device/audio/MsbcDecoder.h"

#include <algorithm>

namespace mivora {

namespace {

constexpr uint8_t kSync = 0xAD;
constexpr int kBitpool = 26;
// The subband samples start right after these 64 bits, so the bit reader begins at this position.
constexpr int kHeaderBits = 64;  // sync, two reserved bytes, CRC, eight 4-bit scale factors

// Loudness offsets of the 8-subband 16 kHz row.
constexpr std::array<int32_t, 8> kLoudnessOffset{-2, 0, 0, 0, 0, 0, 0, 1};

// Builds a byte-at-a-time CRC table at compile time, shifting most significant bit first and
// feeding back 0x1D whenever the top bit falls out.
constexpr std::array<uint8_t, 256> makeCrcTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = static_cast<uint8_t>(i);
        for (int b = 0; b < 8; ++b) {
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x1D : crc << 1);
        }
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kCrcTable = makeCrcTable();

// floor(8192 cos((i + 4)(2k + 1) pi / 16)), 0 where the cosine is 0.
constexpr int32_t kMatrix[16][8] = {
    {5792, -5793, -5793, 5792, 5792, -5793, -5793, 5792},
    {4551, -8035, 1598, 6811, -6812, -1599, 8034, -4552},
    {3134, -7569, 7568, -3135, -3135, 7568, -7569, 3134},
    {1598, -4552, 6811, -8035, 8034, -6812, 4551, -1599},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {-1599, 4551, -6812, 8034, -8035, 6811, -4552, 1598},
    {-3135, 7568, -7569, 3134, 3134, -7569, 7568, -3135},
    {-4552, 8034, -1599, -6812, 6811, 1598, -8035, 4551},
    {-5793, 5792, 5792, -5793, -5793, 5792, 5792, -5793},
    {-6812, 1598, 8034, 4551, -4552, -8035, -1599, 6811},
    {-7569, -3135, 3134, 7568, 7568, 3134, -3135, -7569},
    {-8035, -6812, -4552, -1599, 1598, 4551, 6811, 8034},
    {-8192, -8192, -8192, -8192, -8192, -8192, -8192, -8192},
    {-8035, -6812, -4552, -1599, 1598, 4551, 6811, 8034},
    {-7569, -3135, 3134, 7568, 7568, 3134, -3135, -7569},
    {-6812, 1598, 8034, 4551, -4552, -8035, -1599, 6811},
};

// The 8-subband prototype window, split into the two halves the ring of offsets reads.
constexpr int32_t kWindow0[40] = {0,      -1484,  -17826, 17825,  1483,   -42,    -2105,  -21754,
                                  13942,  916,    -90,    -2742,  -25579, 10243,  432,    -146,
                                  -3342,  -29150, 6844,   46,     -216,   -3842,  -32314, 3837,
                                  -237,   -299,   -4170,  -34935, 1288,   -424,   -388,   -4253,
                                  -36898, -767,   -523,   -468,   -4016,  -38114, -2322,  -552};
constexpr int32_t kWindow1[40] = {-528,   -3392,  -38524, -3392,  -528,   -552,   -2322,  -38114,
                                  -4016,  -468,   -523,   -767,   -36898, -4253,  -388,   -424,
                                  1288,   -34935, -4170,  -299,   -237,   3837,   -32314, -3842,
                                  -216,   46,     6844,   -29150, -3342,  -146,   432,    10243,
                                  -25579, -2742,  -90,    916,    13942,  -21754, -2105,  -42};

// 32-bit signed products and sums wrap as the fixed-point filter expects; done unsigned so the
// wrap is defined.
inline uint32_t mul(int32_t a, int32_t b) {
    return static_cast<uint32_t>(a) * static_cast<uint32_t>(b);
}

int16_t clip16(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Reads fields most significant bit first; the caller has checked that they are all there.
class BitReader {
  public:
    BitReader(const uint8_t* data, size_t bitPosition) : data_(data), position_(bitPosition) {}
    uint32_t read(int count) {
        uint32_t value = 0;
        while (count > 0) {
            size_t byte = position_ >> 3;
            int used = static_cast<int>(position_ & 7);
            int take = std::min(count, 8 - used);
            // Takes as many bits as are left in the current byte, but no more than count. For
            // example, at bit position 4 with count 6 it takes the low 4 bits of this byte, then
            // the top 2 bits of the next.
            uint32_t chunk = (data_[byte] >> (8 - used - take)) & ((1u << take) - 1);
            value = (value << take) | chunk;
            position_ += static_cast<size_t>(take);
            count -= take;
        }
        return value;
    }

  private:
    const uint8_t* data_;
    size_t position_;
};

// Loudness bit allocation for a fixed pool of 26 bits per block. Each subband's need comes from
// its scale factor. A slice level is lowered until the subbands above it would use up the pool,
// and any leftover bits are handed out from subband 0 upward.
void allocateLoudness(const std::array<int32_t, 8>& scaleFactor, std::array<int32_t, 8>& bits) {
    std::array<int32_t, 8> bitneed{};
    int32_t maxBitneed = -32768;
    for (int sb = 0; sb < 8; ++sb) {
        if (scaleFactor[sb] == 0) {
            bitneed[sb] = -5;
        } else {
            int32_t loudness = scaleFactor[sb] - kLoudnessOffset[sb];
            // Positive loudness is halved with truncation. For example, scale factor 8 in subband
            // 0 gives loudness 10 and need 5; in subband 7 it gives loudness 7 and need 3.
            bitneed[sb] = loudness > 0 ? loudness / 2 : loudness;
        }
        maxBitneed = std::max(maxBitneed, bitneed[sb]);
    }

    int32_t bitcount = 0;
    int32_t slicecount = 0;
    int32_t bitslice = maxBitneed + 1;
    // Each pass lowers the slice by one and adds the previous pass's count to bitcount. A subband
    // whose need is 2 to 15 above the slice costs one bit, and one exactly at slice + 1 costs 2,
    // because 2 bits is its first allocation.
    do {
        --bitslice;
        bitcount += slicecount;
        slicecount = 0;
        for (int32_t need : bitneed) {
            if (need > bitslice + 1 && need < bitslice + 16) {
                ++slicecount;
            } else if (need == bitslice + 1) {
                slicecount += 2;
            }
        }
    } while (bitcount + slicecount < kBitpool);
    // An exact fit takes this slice too; otherwise the slice that would overrun the pool is not
    // taken.
    if (bitcount + slicecount == kBitpool) {
        bitcount += slicecount;
        --bitslice;
    }

    for (int sb = 0; sb < 8; ++sb) {
        // A subband gets need minus slice bits, capped at 16, but nothing below 2: a need only one
        // above the slice still gets 0 here.
        bits[sb] = bitneed[sb] < bitslice + 2 ? 0 : std::min(bitneed[sb] - bitslice, 16);
    }
    // Spare bits go first to subbands holding 2 to 15 bits, one bit each. A subband left just
    // below the minimum gets two bits at once, but only while at least two remain.
    for (int sb = 0; bitcount < kBitpool && sb < 8; ++sb) {
        if (bits[sb] >= 2 && bits[sb] < 16) {
            ++bits[sb];
            ++bitcount;
        } else if (bitneed[sb] == bitslice + 1 && kBitpool > bitcount + 1) {
            bits[sb] = 2;
            bitcount += 2;
        }
    }
    // Any bits still spare go one each to subbands under 16, again from subband 0 up, until the
    // pool is used up.
    for (int sb = 0; bitcount < kBitpool && sb < 8; ++sb) {
        if (bits[sb] < 16) {
            ++bits[sb];
            ++bitcount;
        }
    }
}

}  // namespace

int MsbcDecoder::msbcDecode(const uint8_t* input, size_t inputLength, uint8_t* output,
                            size_t outputCapacity, size_t* written) {
    // Cleared before any check, so every early return reports 0 bytes written.
    if (written) *written = 0;
    if (!input) return kNoInput;

    int r = unpack(input, inputLength);
    // The history is set up on the first call that has input, whether or not that frame unpacks.
    // unpack never touches the history, so this order is harmless. Row i starts its position at (i
    // + 1) * 10, which runs from 10 to 160.
    if (!initialised_) {
        history_.fill(0);
        for (int i = 0; i < 16; ++i) offset_[i] = (i + 1) * 10;
        initialised_ = true;
    }
    if (r <= 0) return r;

    synthesise();

    // Only whole samples are stored. A capacity of 241 takes all 120 samples (240 bytes), a
    // capacity of 5 takes 2 (4 bytes), and a null output takes none, though the frame is still
    // consumed.
    size_t samples = std::min(pcm_.size(), output ? outputCapacity / 2 : 0);
    for (size_t i = 0; i < samples; ++i) {
        auto v = static_cast<uint16_t>(pcm_[i]);
        output[2 * i] = static_cast<uint8_t>(v & 0xFF);
        output[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (written) *written = samples * 2;
    return r;
}

int MsbcDecoder::unpack(const uint8_t* input, size_t inputLength) {
    if (inputLength < 4) return kNoInput;
    if (input[0] != kSync) return kBadSync;
    // Requires the sync byte, the two reserved bytes, the CRC byte and the four scale-factor bytes
    // before anything else is read.
    if (inputLength < 4 + kSubbands * 4 / 8) return kNoInput;

    // The reserved bytes are not looked at, but the CRC covers them.
    std::array<uint8_t, 6> crcInput{input[1], input[2], input[4], input[5], input[6], input[7]};
    // The CRC byte itself (input[3]) is left out. The other six bytes run through the table
    // starting from 0x0F, and the result must equal input[3].
    uint8_t crc = 0x0F;
    for (uint8_t byte : crcInput) crc = kCrcTable[crc ^ byte];
    if (crc != input[3]) return kBadCrc;

    for (int sb = 0; sb < kSubbands; ++sb) {
        uint8_t byte = input[4 + sb / 2];
        scaleFactor_[sb] = (sb % 2 == 0) ? byte >> 4 : byte & 0x0F;
    }
    allocateLoudness(scaleFactor_, bits_);

    size_t bitsPerBlock = 0;
    for (int32_t b : bits_) bitsPerBlock += static_cast<size_t>(b);
    // When the bits add up to the 26-bit pool, the frame is 64 + 15 * 26 = 454 bits, rounded up to
    // 57 bytes. Shorter input is rejected before any sample is read.
    size_t totalBits = kHeaderBits + kBlocks * bitsPerBlock;
    size_t consumed = (totalBits + 7) / 8;
    if (consumed > inputLength) return kNoInput;

    BitReader reader(input, kHeaderBits);
    for (auto& block : sample_) {
        for (int sb = 0; sb < kSubbands; ++sb) {
            int32_t b = bits_[sb];
            if (b == 0) {
                block[sb] = 0;
                continue;
            }
            // A 16-bit field shifted by scale factor 15 + 3 = 18 needs about 35 bits, hence the
            // 64-bit arithmetic.
            int64_t raw = reader.read(b);
            int64_t levels = (int64_t{1} << b) - 1;
            int shift = scaleFactor_[sb] + 3;
            // Maps level raw to its midpoint, centred on zero. With 2 bits and scale factor 0
            // (shift 3, 3 levels), raw 1 gives 24 / 3 - 8 = 0 and raw 0 gives 8 / 3 - 8 = -6.
            block[sb] =
                static_cast<int32_t>((((raw * 2) + 1) << shift) / levels - (int64_t{1} << shift));
        }
    }
    return static_cast<int>(consumed);
}

// For each block, the 16 matrix rows each write one new value into the ring at their own position.
// Each of the 8 output samples is then windowed from ten ring values, read alternately at row j's
// position and row j + 8's.
void MsbcDecoder::synthesise() {
    for (int blk = 0; blk < kBlocks; ++blk) {
        const auto& s = sample_[blk];
        for (int i = 0; i < 16; ++i) {
            // Each row's position walks down the 160-entry ring. When it wraps to 159, entries 0
            // to 8 are mirrored to 160 to 168, so reads up to nine past a position near the end
            // see the wrapped values without a modulo.
            if (--offset_[i] < 0) {
                offset_[i] = 159;
                std::copy_n(history_.begin(), 9, history_.begin() + 160);
            }
            uint32_t sum = 0;
            for (int k = 0; k < kSubbands; ++k) sum += mul(kMatrix[i][k], s[k]);
            history_[offset_[i]] = static_cast<int32_t>(sum) >> 15;
        }
        for (int j = 0; j < kSubbands; ++j) {
            const int32_t* v = history_.data();
            int o = offset_[j];
            int p = offset_[(j + 8) % 16];
            // Subband j uses entries 5j to 5j + 4 of both window halves; j = 7 reaches entry 39,
            // the last one.
            int w = 5 * j;
            uint32_t sum = mul(v[o], kWindow0[w]) + mul(v[p + 1], kWindow1[w]) +
                           mul(v[o + 2], kWindow0[w + 1]) + mul(v[p + 3], kWindow1[w + 1]) +
                           mul(v[o + 4], kWindow0[w + 2]) + mul(v[p + 5], kWindow1[w + 2]) +
                           mul(v[o + 6], kWindow0[w + 3]) + mul(v[p + 7], kWindow1[w + 3]) +
                           mul(v[o + 8], kWindow0[w + 4]) + mul(v[p + 9], kWindow1[w + 4]);
            pcm_[blk * kSubbands + j] = clip16(static_cast<int32_t>(sum) >> 15);
        }
    }
}

}  // namespace mivora
