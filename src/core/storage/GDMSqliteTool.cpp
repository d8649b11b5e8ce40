#include "core/storage/GDMSqliteTool.h"

#include <random>

namespace mivora {

int32_t GDMSqliteTool::getRandomNumber(int32_t from, int32_t to) {
    // In 64 bits: the full 32-bit span (or to < from) would otherwise wrap to a modulus of 0.
    const int64_t span = int64_t{to} - int64_t{from} + 1;
    if (span <= 0) return from;
    thread_local std::mt19937 generator{std::random_device{}()};
    const uint32_t draw = static_cast<uint32_t>(generator());
    return static_cast<int32_t>(int64_t{from} +
                                static_cast<int64_t>(draw % static_cast<uint64_t>(span)));
}

}  // namespace mivora
