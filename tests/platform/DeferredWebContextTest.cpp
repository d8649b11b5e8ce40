/*
 * Checks that a DeferredWebContext hands out views before its engine is ready, records what is
 * done to them, and replays it on the engine's own views in request order once the engine is
 * ready. EngineWorld builds the context from three hooks: a readiness test, a runner that either
 * runs work at once or parks it, and the engine context itself. becomeReady flips readiness and
 * runs the parked work. Each test acts on views while the engine is not ready, calls becomeReady,
 * then inspects the FakeWebContext's live views.
 */
#include "platform/DeferredWebContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeWebView.h"

namespace mivora {
namespace {

using test::FakeWebContext;
using test::FakeWebView;

// The engine as the test has it: not ready until it says so.
class EngineWorld {
  public:
    // The hooks are given in this order: whether the engine is ready, how to run a callback (at
    // once when ready, otherwise queued), and the context to forward to. All three capture this,
    // so the world must outlive the context and every view made from it.
    DeferredWebContext context{{[this] { return ready_; },
                                [this](std::function<void()> f) {
                                    // Once ready, work runs on the caller's stack instead of being
                                    // queued, so calls made after becomeReady take effect
                                    // immediately.
                                    if (ready_) return f();
                                    waiting_.push_back(std::move(f));
                                },
                                [this]() -> WebContext& { return engine; }}};

    void becomeReady() {
        ready_ = true;
        // Moving the queue out leaves waiting_ empty, so each parked callback runs once even if
        // becomeReady is called again.
        auto waiting = std::move(waiting_);
        for (auto& f : waiting) f();
    }

    FakeWebContext engine;

  private:
    bool ready_ = false;
    std::vector<std::function<void()>> waiting_;
};

class RecordingDelegate : public WebView::Delegate {
  public:
    void scriptMessageReceived(const WebView::ScriptMessage&) override {}
    bool decidePolicyForNavigation(const WebView::NavigationAction&) override { return true; }
    bool decidePolicyForResponse(const WebView::Response&) override { return true; }
    void createWebView(const WebView::NavigationAction&) override {}
    void loadStarted() override {}
    void loadCommitted(const std::string&, const std::string&) override {}
    void loadFailed(const std::string&, const std::string&) override {}
    // The only callback the test checks: it counts the loadFinished calls that reach this
    // delegate.
    void loadFinished() override { ++finished; }
    WebView::DialogAnswer runScriptDialog(const WebView::Dialog&) override { return {}; }
    void runFileChooser(const WebView::FileChooser&,
                        std::function<void(std::vector<std::string>)>) override {}
    int finished = 0;
};

TEST(DeferredWebContext, AViewAskedForBeforeTheEngineIsReadyIsHandedOverInOrderOnceItIs) {
    EngineWorld world;
    RecordingDelegate delegate;
    WebViewConfiguration configuration;
    configuration.applicationNameForUserAgent = "Mivora";
    configuration.ownPagesOnly = true;
    // Both views are asked for while the engine is not ready; first carries a configuration that
    // is checked on the engine's view later, and second gets an empty one.
    auto first = world.context.makeWebView(configuration);
    auto second = world.context.makeWebView({});
    first->setDelegate(&delegate);
    first->loadURL("file:///a.html");
    std::optional<std::string> evaluated;
    first->evaluateJavaScript(
        "one()", [&](std::optional<std::string> error) { evaluated = error.value_or("ran"); });
    first->setDocumentKey("key");
    first->loadURL("file:///b.html");
    first->evaluateJavaScript("two()", {});
    // Nothing waits for the engine meanwhile.
    EXPECT_EQ(first->url(), "file:///b.html");
    EXPECT_TRUE(first->isLoading());
    EXPECT_EQ(second->url(), "");
    EXPECT_FALSE(second->isLoading());
    EXPECT_TRUE(world.engine.liveViews().empty());

    world.becomeReady();
    ASSERT_EQ(world.engine.liveViews().size(), 2u);
    // Index 0 is first because engine views are created in request order; second sits at index 1
    // and received no calls.
    FakeWebView* made = world.engine.liveViews()[0];  // made in the order asked for
    EXPECT_EQ(made->configuration.applicationNameForUserAgent, "Mivora");
    EXPECT_TRUE(made->configuration.ownPagesOnly);
    EXPECT_EQ(made->loads, (std::vector<std::string>{"file:///a.html", "file:///b.html"}));
    EXPECT_EQ(made->scripts(), (std::vector<std::string>{"one()", "two()"}));
    EXPECT_EQ(made->nextKey, "key");
    made->answerEvaluations();
    EXPECT_EQ(evaluated, "ran");
    // From now on the engine's view answers and is told directly.
    made->finishLoad("file:///b.html");
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_FALSE(first->isLoading());
    first->loadURL("file:///c.html");
    EXPECT_EQ(made->loads.back(), "file:///c.html");
    // After the hand-over, delegate changes reach the engine's view directly, including clearing
    // the delegate with null.
    first->setDelegate(nullptr);
    EXPECT_EQ(made->delegate, nullptr);

    // Once ready, views are the engine's own.
    auto third = world.context.makeWebView({});
    EXPECT_EQ(third.get(), world.engine.last());
}

TEST(DeferredWebContext, AStoppedOrDroppedStandInLeavesTheEngineNothingToDo) {
    EngineWorld world;
    auto stopped = world.context.makeWebView({});
    stopped->loadURL("file:///a.html");
    stopped->evaluateJavaScript("kept()", {});
    stopped->setDocumentKey("kept too");
    stopped->loadURL("file:///b.html");
    // Stopping drops the recorded loads, so the engine's view gets none, while the script and the
    // document key are kept.
    stopped->stopLoading();
    EXPECT_EQ(stopped->url(), "");
    EXPECT_FALSE(stopped->isLoading());
    auto dropped = world.context.makeWebView({});
    dropped->loadURL("file:///gone.html");
    dropped.reset();

    world.becomeReady();
    ASSERT_EQ(world.engine.liveViews().size(), 1u);
    EXPECT_TRUE(world.engine.last()->loads.empty());
    EXPECT_EQ(world.engine.last()->scripts(), std::vector<std::string>{"kept()"});
    EXPECT_EQ(world.engine.last()->nextKey, "kept too");
}

TEST(DeferredWebContext, WhatOnlyTheEngineKnowsWaitsForIt) {
    EngineWorld world;
    // The user agent is the engine's own: asking for it makes the engine's view at once.
    WebViewConfiguration configuration;
    configuration.applicationNameForUserAgent = "Mivora";
    auto view = world.context.makeWebView(configuration);
    view->loadURL("file:///a.html");
    // Reading userAgent forces the engine's view into existence before becomeReady and replays the
    // earlier load; the fake's agent string ends with the configured application name.
    EXPECT_EQ(view->userAgent(), "Engine/1.0 Mivora");
    ASSERT_EQ(world.engine.liveViews().size(), 1u);
    EXPECT_EQ(world.engine.last()->loads, std::vector<std::string>{"file:///a.html"});

    // Website data is cleared once the engine is there.
    std::optional<bool> cleared;
    // clearWebsiteData is parked like view creation: the engine clears nothing and the callback
    // waits until becomeReady.
    world.context.clearWebsiteData([&](bool ok) { cleared = ok; });
    EXPECT_EQ(world.engine.clears, 0);
    world.becomeReady();
    EXPECT_EQ(world.engine.clears, 1);
    EXPECT_EQ(cleared, true);
    EXPECT_EQ(world.engine.liveViews().size(), 1u);  // not made a second time
}

}  // namespace
}  // namespace mivora
