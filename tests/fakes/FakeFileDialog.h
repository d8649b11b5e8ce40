#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/FileDialog.h"

namespace mivora::test {

// Panels answered from a script: each shown panel takes the next scripted answer, delivered
// through Dispatch::shared().async (ManualDispatch::runPending delivers it). A panel with no
// answer scripted waits until the test calls answerPending().
class FakeFileDialog : public FileDialog {
  public:
    struct Shown {
        bool save = false;
        Options options;
    };

    // The next panel answers these paths (save panels take the first); none is a cancel.
    void scriptAnswer(std::vector<std::string> paths) { script_.push_back(std::move(paths)); }
    void scriptCancel() { script_.push_back({}); }

    void open(const Options& options, PathsAnswer answer) override {
        shown.push_back({false, options});
        deliver([answer = std::move(answer)](std::vector<std::string> paths) {
            answer(std::move(paths));
        });
    }
    void save(const Options& options, PathAnswer answer) override {
        shown.push_back({true, options});
        deliver([answer = std::move(answer)](std::vector<std::string> paths) {
            answer(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()));
        });
    }

    // Answers the oldest panel still waiting; false when none waits.
    bool answerPending(std::vector<std::string> paths) {
        return pending_.empty() ? false : respond(pending_.front().id, std::move(paths));
    }
    size_t waiting() const { return pending_.size(); }

    std::vector<Shown> shown;

  private:
    using Answer = std::function<void(std::vector<std::string>)>;
    struct Pending {
        int id;
        Answer answer;
    };

    void deliver(Answer answer) {
        const int id = ++lastId_;
        pending_.push_back({id, std::move(answer)});
        if (script_.empty()) return;
        auto paths = std::move(script_.front());
        script_.pop_front();
        Dispatch::shared().async([this, id, paths = std::move(paths)] { respond(id, paths); });
    }

    // Each panel answers once: it leaves the waiting list before its answer runs.
    bool respond(int id, std::vector<std::string> paths) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->id != id) continue;
            Answer a = std::move(it->answer);
            pending_.erase(it);
            a(std::move(paths));
            return true;
        }
        return false;
    }

    std::deque<std::vector<std::string>> script_;
    std::deque<Pending> pending_;
    int lastId_ = 0;
};

}  // namespace mivora::test
