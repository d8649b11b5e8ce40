/*
 * A StatusItem backed by one AppIndicator, created by install and released on destruction; null
 * until installed.
 */
#pragma once

#include "platform/StatusItem.h"

typedef struct _AppIndicator AppIndicator;

namespace mivora {

class AppIndicatorStatusItem : public StatusItem {
  public:
    ~AppIndicatorStatusItem() override;
    void install(Gtk::Menu& menu, Gtk::MenuItem& activateItem, const std::string& tooltip,
                 const std::filesystem::path& iconFolder, const std::string& icon) override;

  private:
    AppIndicator* indicator_ = nullptr;
};

}  // namespace mivora
