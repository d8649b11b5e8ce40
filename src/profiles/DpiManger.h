#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

class HXUserInfoData;
class SendDataManage;

// The DPI steps of each mouse model type and the conversions between a step's position and the
// one-byte raw value the mouse reports and accepts. Main thread only.
class DpiManger {
  public:
    static constexpr int64_t NSNotFound = std::numeric_limits<int64_t>::max();

    DpiManger(HXUserInfoData& userInfo, SendDataManage& sender);
    DpiManger(const DpiManger&) = delete;
    DpiManger& operator=(const DpiManger&) = delete;

    static DpiManger& sharedDpiManger();

    // The option list of the type becomes current; types outside 1 to 12 keep the current one.
    void setMouseDpiArrayWithType(int64_t type);
    // The current list, or the type-1 list while there is none.
    std::vector<std::string> getMouseDpiArray() const;
    // Conversions for the current device's model type.
    int64_t getIndexWithDpiNum(int64_t dpiNum) const;
    int64_t getDpiNumWithIndex(int64_t index) const;
    // Position of the text in getMouseDpiArray(); NSNotFound when absent.
    int64_t getIndexWithDpiString(const std::string& dpiString) const;
    // The option text of the current device's DPI; "" when it falls outside the list.
    std::string getDpiStringWithDpiNum() const;
    // Sends the raw value of the position to the mouse. A position that names no option
    // (NSNotFound, negative) sends nothing and answers false.
    bool setDpiNumByIndex(int64_t index);

    const std::optional<std::vector<std::string>>& dpiArray() const { return dpiArray_; }
    void setDpiArray(std::optional<std::vector<std::string>> array) {
        dpiArray_ = std::move(array);
    }

    // The tables themselves, by model type.
    static const std::vector<std::string>* optionsForType(int64_t type);
    static int64_t rawForPosition(int64_t type, int64_t position);
    static int64_t positionForRaw(int64_t type, int64_t raw);

  private:
    int64_t currentType() const;

    HXUserInfoData& userInfo_;
    SendDataManage& sender_;
    std::optional<std::vector<std::string>> dpiArray_;
};

}  // namespace mivora
