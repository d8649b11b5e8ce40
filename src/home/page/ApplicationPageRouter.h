/*
 * Connects page requests to ApplicationManager. An async route hands the completion to the
 * manager's callback form; a synchronous one calls completion at once with true and the manager's
 * reply. The manager is held by reference and must outlive the router.
 */
#pragma once

#include <string>

#include "home/api/ApplicationManager.h"
#include "home/page/PageRequestRouter.h"

namespace mivora {

// Hands a page's requests to the local web API.
class ApplicationPageRouter : public PageRequestRouter {
  public:
    explicit ApplicationPageRouter(ApplicationManager& manager) : manager_(manager) {}
    void route(const std::string& request, bool async, Completion completion) override {
        if (async) manager_.getCustomPortContentWith(request, std::move(completion));
        else completion(true, manager_.getCustomPortContentWith(request));
    }

  private:
    ApplicationManager& manager_;
};

}  // namespace mivora
