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
    mouseInfoItem_ = std::move(item);
}

}  // namespace mivora
