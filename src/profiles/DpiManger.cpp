/*
 * Holds two tables keyed by mouse model type: the option texts shown for each type and the raw
 * value sent for each option position. It converts in both directions between a position and a raw
 * value. The reverse direction, positionForRaw, is not a lookup: it sorts a reported value between
 * per-type bounds, so a value lying between table entries still lands on a step. The instance
 * methods apply these static conversions to the current device's type, and setDpiNumByIndex passes
 * the converted value to the sender.
 */
#include "profiles/DpiManger.h"

#include <algorithm>
#include <map>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "device/SendDataManage.h"

namespace mivora {

namespace {

using Options = std::vector<std::string>;

// Built once, on first call. Only types 1 to 12 have an entry, so a lookup for any other type
// finds nothing.
const std::map<int64_t, Options>& optionTable() {
    static const std::map<int64_t, Options> table = {
        {1, {"600", "800", "1000", "1200", "1600"}},
        {2, {"800dpi", "1200dpi", "1600dpi", "2400dpi"}},
        {3, {"600", "800", "1000", "1300", "1600"}},
        {4, {"800", "1000", "1200", "1600"}},
        {5, {"400", "600", "800", "1000", "1200", "1400", "1600"}},
        {6, {"800", "1200", "1600", "2400", "3200", "4000"}},
        {7, {"600", "800", "1000", "1200", "1600", "1800", "2400"}},
        {8, {"1600", "2000", "2400", "3200", "4000"}},
        {9, {"800", "1600", "2400", "3000"}},
        {10, {"800", "1600", "2400", "3200", "5000"}},
        {11, {"1200", "1600", "2000", "2400", "3200"}},
        {12, {"1600", "2000", "2400", "3200", "4000"}},
    };
    return table;
}

// Raw values by position; types without an entry send the position itself.
const std::map<int64_t, std::vector<int64_t>>& rawTable() {
    // Each list has as many values as the option list of the same type, so a position that is
    // valid in one list is valid in the other. Types 1, 3, 4 and 8 have no list here.
    static const std::map<int64_t, std::vector<int64_t>> table = {
        {2, {17, 30, 46, 62}},         {5, {0, 1, 2, 3, 4, 6, 7}},
        {6, {14, 23, 34, 45, 56, 66}}, {7, {16, 21, 26, 32, 42, 48, 63}},
        {9, {35, 70, 104, 127}},       {10, {21, 42, 63, 84, 131}},
        {11, {32, 42, 53, 63, 84}},    {12, {16, 20, 24, 32, 40}},
    };
    return table;
}

// The position of the first bound the raw value is below (or at, when inclusive); the last
// position when it passes them all, or 0 for the types that wrap above the top value.
int64_t stepOf(int64_t raw, std::initializer_list<int64_t> bounds, bool inclusive,
               std::optional<int64_t> above) {
    int64_t position = 0;
    // Example for type 2 (bounds 30, 46, 62, exclusive): raw 40 fails 40 < 30 and passes 40 < 46,
    // so it gets position 1. Raw 70 passes no bound and gets 3, the last option.
    for (int64_t bound : bounds) {
        if (inclusive ? raw <= bound : raw < bound) return position;
        ++position;
    }
    // When above is set (0 for types 9 to 11), a value beyond every bound wraps to the first
    // position instead; type 9 with raw 130 gives 0.
    return above.value_or(position);
}

}  // namespace

DpiManger::DpiManger(HXUserInfoData& userInfo, SendDataManage& sender)
    : userInfo_(userInfo), sender_(sender) {}

DpiManger& DpiManger::sharedDpiManger() {
    static DpiManger* shared = new DpiManger(HXUserInfoData::sharedHXUserInfoData(),
                                             SendDataManage::sharedManager());  // never destroyed
    return *shared;
}

const std::vector<std::string>* DpiManger::optionsForType(int64_t type) {
    auto it = optionTable().find(type);
    // Points into the static table, so the pointer stays valid for the life of the program.
    return it == optionTable().end() ? nullptr : &it->second;
}

int64_t DpiManger::rawForPosition(int64_t type, int64_t position) {
    auto it = rawTable().find(type);
    if (it == rawTable().end() || position < 0 ||
        position >= static_cast<int64_t>(it->second.size()))
        return position;
    return it->second[static_cast<size_t>(position)];
}

int64_t DpiManger::positionForRaw(int64_t type, int64_t r) {
    switch (type) {
        case 2:
            return stepOf(r, {30, 46, 62}, false, std::nullopt);
        case 5:
            // Type 5's raw list skips 5 (0 to 4, then 6, 7), so raw 6 maps back to position 5 and
            // raw 7 to position 6.
            return r < 6 ? r : r - 1;
        case 6:
            // Type 6's bounds lie between its raw values: raw 23 is not below 20 but is below 30,
            // so it gets position 1.
            return stepOf(r, {20, 30, 40, 50, 60}, false, std::nullopt);
        case 7:
            return stepOf(r, {21, 26, 32, 42, 48, 63}, false, std::nullopt);
        case 9:
            return stepOf(r, {35, 70, 104, 127}, true, 0);
        case 10:
            return stepOf(r, {21, 42, 63, 84, 131}, true, 0);
        case 11:
            return stepOf(r, {32, 42, 53, 63, 84}, true, 0);
        case 12:
            return stepOf(r, {20, 24, 32, 40}, false, std::nullopt);
        default:
            // Types 1, 3, 4, 8 and unknown types treat the raw value as the position, which
            // mirrors rawForPosition.
            return r;
    }
}

int64_t DpiManger::currentType() const {
    return userInfo_.mouseInfoItem()->type;
}

void DpiManger::setMouseDpiArrayWithType(int64_t type) {
    // An unknown type leaves dpiArray_ as it was, even when it is still empty.
    if (const auto* options = optionsForType(type)) dpiArray_ = *options;
}

std::vector<std::string> DpiManger::getMouseDpiArray() const {
    // Returns a copy. Type 1 always has an entry, so the fallback dereference always finds a list.
    return dpiArray_ ? *dpiArray_ : *optionsForType(1);
}

int64_t DpiManger::getIndexWithDpiNum(int64_t dpiNum) const {
    return positionForRaw(currentType(), dpiNum);
}

int64_t DpiManger::getDpiNumWithIndex(int64_t index) const {
    return rawForPosition(currentType(), index);
}

int64_t DpiManger::getIndexWithDpiString(const std::string& dpiString) const {
    const auto options = getMouseDpiArray();
    auto it = std::find(options.begin(), options.end(), dpiString);
    return it == options.end() ? NSNotFound : it - options.begin();
}

std::string DpiManger::getDpiStringWithDpiNum() const {
    const auto options = getMouseDpiArray();
    // The position comes from the device's type, while the list is whichever one was set last. The
    // two agree only after setMouseDpiArrayWithType was called with that same type.
    const int64_t position = getIndexWithDpiNum(userInfo_.mouseInfoItem()->dpi);
    if (position < 0 || position >= static_cast<int64_t>(options.size())) return "";
    return options[static_cast<size_t>(position)];
}

bool DpiManger::setDpiNumByIndex(int64_t index) {
    if (index < 0 || index == NSNotFound) {
        HXLog("no DPI option at position {}; nothing sent", index);
        return false;
    }
    // Example: type 6 at position 2 sends raw 34. A position past the list is sent as the position
    // itself.
    sender_.sendDpiNum(static_cast<uint64_t>(getDpiNumWithIndex(index)));
    return true;
}

}  // namespace mivora
