/*
 * Answers each scheme task with kBody as HTML, through a response, its data, then finish; stopping
 * a task does nothing.
 */
#include "home/page/CustomSchemeHandler.h"

#include "core/Log.h"

namespace mivora {

void CustomSchemeHandler::startURLSchemeTask(Task& task) {
    const std::string url = task.url();
    HXLog("Intercepted request URL: {}", url);
    task.didReceiveResponse(url, "text/html", -1, std::nullopt);
    task.didReceiveData(kBody);
    task.didFinish();
}

void CustomSchemeHandler::stopURLSchemeTask(Task&) {}

}  // namespace mivora
