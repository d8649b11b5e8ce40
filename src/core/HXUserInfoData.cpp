#include "core/HXUserInfoData.h"

namespace mivora {

HXUserInfoData& HXUserInfoData::sharedHXUserInfoData() {
    static HXUserInfoData* shared = new HXUserInfoData();  // never destroyed
    return *shared;
}

std::shared_ptr<HXMouseInfoItem> HXUserInfoData::mouseInfoItem() {
    if (!mouseInfoItem_) mouseInfoItem_ = std::make_shared<HXMouseInfoItem>();
    return mouseInfoItem_;
}

void HXUserInfoData::setMouseInfoItem(std::shared_ptr<HXMouseInfoItem> item) {
    const bool hadDevice = mouseInfoItem_ && mouseInfoItem_->hasDevice();
    const bool hasDevice = item && item->hasDevice();
    const int64_t oldModel = mouseInfoItem_ ? mouseInfoItem_->deviceNum : 0;
    const int64_t newModel = item ? item->deviceNum : 0;
    const std::string oldSerial = hadDevice ? *mouseInfoItem_->sn : "";
    const std::string newSerial = hasDevice ? *item->sn : "";
    // A device token is the device's own: no other mouse, and no page without one, gets it.
    if (oldSerial != newSerial) userToken.reset();
    // A cloud configuration belongs to one model: it must not answer for the next one.
    if (hadDevice && (!hasDevice || oldModel != newModel)) {
        deviceConfig = nullptr;
        deviceModel.reset();
    }
    mouseInfoItem_ = std::move(item);
}

}  // namespace mivora
