#pragma once

namespace mivora {

// Told when the selection-translate button is clicked.
class TransSouSuoViewControllerDelegate {
  public:
    virtual ~TransSouSuoViewControllerDelegate() = default;
    virtual void souSuoClick() = 0;
};

}  // namespace mivora
