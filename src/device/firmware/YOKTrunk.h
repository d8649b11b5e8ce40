#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mivora {

// The record of one firmware exchange: the addresses and the last good answer.
struct YOKTrunk {
    uint8_t rsp_code = 0;  // kept for the record's shape; nothing reads it
    uint32_t base_addr = 0;
    uint32_t erase_base_addr = 0;
    uint32_t update_addr = 0;
    // Bytes 4 to 7 of the last answer that passed the length and status test; absent otherwise.
    std::optional<std::vector<uint8_t>> rsp_data;
};

}  // namespace mivora
