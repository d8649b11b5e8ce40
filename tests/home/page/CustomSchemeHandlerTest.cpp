/*
 * Checks that CustomSchemeHandler answers any scheme task with one fixed HTML page. It uses a task
 * double that records each callback as a line of text, in call order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "home/page/CustomSchemeHandler.h"

namespace mivora::test {
namespace {

struct RecordingTask : CustomSchemeHandler::Task {
    std::string url() const override { return "mivora://any/page?x=1"; }
    // Writes the length as a number and an absent encoding as "none", so the expected lines show
    // both.
    void didReceiveResponse(const std::string& u, const std::string& type, int64_t length,
                            const std::optional<std::string>& encoding) override {
        steps.push_back("response " + u + " " + type + " " + std::to_string(length) + " " +
                        encoding.value_or("none"));
    }
    void didReceiveData(const std::string& bytes) override { steps.push_back("data " + bytes); }
    void didFinish() override { steps.push_back("finish"); }
    std::vector<std::string> steps;
};

TEST(CustomSchemeHandler, AnswersEveryRequestWithTheFixedPage) {
    CustomSchemeHandler handler;
    RecordingTask task;
    handler.startURLSchemeTask(task);
    EXPECT_EQ(task.steps,
              (std::vector<std::string>{
                  "response mivora://any/page?x=1 text/html -1 none",
                  "data <html><body><h1>Intercepted Request</h1></body></html>", "finish"}));
    // Stopping a task that has already finished must not add a step.
    handler.stopURLSchemeTask(task);
    EXPECT_EQ(task.steps.size(), 3u) << "stopping does nothing";
}

}  // namespace
}  // namespace mivora::test
