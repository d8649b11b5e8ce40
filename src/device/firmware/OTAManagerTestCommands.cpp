/*
 * Builds the byte commands of the firmware exchange. Each command starts with a one-byte opcode
 * and a two-byte little-endian length, followed by its payload. The commands are: a base-address
 * request, an erase of the block at the trunk's erase address, a data write carrying address,
 * length and chunk, and a reboot carrying the image length and checksum. checkBinValidate() gates
 * every start by looking for a marker in the image.
 */
#include "core/Log.h"
#include "device/firmware/OTAManagerTest.h"
#include "device/firmware/YOKBinFileCheck.h"
#include "device/firmware/YOKConvert.h"

// The command bytes of the firmware exchange. Multi-byte fields go through the hex-text
// conversions; whatever the means, the bytes are little-endian.
namespace mivora {

// A hex text that fails to convert contributes no bytes, so the header comes out shorter instead
// of failing.
OTAManagerTest::Bytes OTAManagerTest::buildCMDHeaderDataWithOpcode(const std::string& opcode,
                                                                   const std::string& len) {
    Bytes header = YOKConvert::prexHexStrToData(opcode).value_or(Bytes{});
    Bytes field =
        YOKConvert::prexHexStrToData(YOKConvert::convertHexEndianToEndian(len)).value_or(Bytes{});
    header.insert(header.end(), field.begin(), field.end());
    return header;
}

OTAManagerTest::Bytes OTAManagerTest::buildCmdDataForBaseAddress() {
    // Fixed at 9 bytes. The header fills the front and the remaining bytes stay zero.
    Bytes command(9, 0);
    Bytes header = buildCMDHeaderDataWithOpcode("0x01", "0x0400");
    std::copy(header.begin(), header.end(), command.begin());
    return command;
}

OTAManagerTest::Bytes OTAManagerTest::addressBytes(uint32_t address) {
    // For example, 0x1000 becomes "00001000", which turns into bytes 00 10 00 00. A failed
    // conversion gives four zero bytes.
    return YOKConvert::prexHexStrToData(YOKConvert::convertHexEndianToEndian(YOKConvert::addString(
                                            "0", 8, YOKConvert::noPrexHexStrFromDecimal(address))))
        .value_or(Bytes(4, 0));
}

OTAManagerTest::Bytes OTAManagerTest::buildCmdDataForErase() const {
    // The 7 bytes are a 3-byte header and the erase address at offset 3. The length field 0x0004
    // counts those 4 address bytes.
    Bytes command(7, 0);
    Bytes header = buildCMDHeaderDataWithOpcode("0x03", "0x0004");
    Bytes address = addressBytes(trunk_.erase_base_addr);
    std::copy(header.begin(), header.end(), command.begin());
    std::copy(address.begin(), address.end(), command.begin() + 3);
    return command;
}

OTAManagerTest::Bytes OTAManagerTest::buildCmdUpdateData(const Bytes& chunk,
                                                         const std::string& fromAddr) {
    // 0x003d is 61: 4 address bytes, 2 length bytes and 55 data bytes.
    Bytes command = buildCMDHeaderDataWithOpcode("0x05", "0x003d");
    Bytes address = YOKConvert::prexHexStrToData(fromAddr).value_or(Bytes{});
    // The address is padded or cut to exactly 4 bytes, so the later fields keep their offsets.
    address.resize(4, 0);
    command.insert(command.end(), address.begin(), address.end());
    // Built from kChunk: 55 is "0037" in four hex digits, which becomes bytes 37 00.
    Bytes length =
        YOKConvert::prexHexStrToData(YOKConvert::convertHexEndianToEndian(YOKConvert::addString(
                                         "0", 4, YOKConvert::noPrexHexStrFromDecimal(kChunk))))
            .value_or(Bytes{});
    command.insert(command.end(), length.begin(), length.end());
    command.insert(command.end(), chunk.begin(), chunk.end());
    return command;
}

OTAManagerTest::Bytes OTAManagerTest::buildRebootCmdData() const {
    const auto length = static_cast<uint32_t>(binData.size());
    const auto crc = static_cast<uint32_t>(YOKBinFileCheck::crc32ForBinFile(binData));
    // The header bytes 09 08 00 are written directly: the opcode, then a length of 8 that covers
    // the two 4-byte little-endian fields after it.
    return Bytes{0x09,
                 0x08,
                 0x00,
                 static_cast<uint8_t>(length),
                 static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length >> 16),
                 static_cast<uint8_t>(length >> 24),
                 static_cast<uint8_t>(crc),
                 static_cast<uint8_t>(crc >> 8),
                 static_cast<uint8_t>(crc >> 16),
                 static_cast<uint8_t>(crc >> 24)};
}

bool OTAManagerTest::checkBinValidate(const Bytes& image) {
    constexpr size_t kMarkerAt = 0x0167;
    // The size test comes first, so reading offsets 359 to 362 stays in bounds. At least 364 bytes
    // are needed.
    return image.size() > 363 && image[kMarkerAt] == 0x51 && image[kMarkerAt + 1] == 0x52 &&
           image[kMarkerAt + 2] == 0x52 && image[kMarkerAt + 3] == 0x51;
}

}  // namespace mivora
