#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// The routes the page host serves (operations, the self-test, voice keywords, the AI page list).
// The router hands each passing route text and the whole request here; while no handler is
// connected those routes answer as unknown ones.
class PageRoutes {
  public:
    // What a synchronous route gave: nothing for a route that only acts.
    struct Answer {
        std::optional<nlohmann::ordered_json> data;
    };
    virtual ~PageRoutes() = default;
    // route is the route text that passed ("operation/oneKeyDetect", ...); nullopt when this
    // handler does not serve it.
    virtual std::optional<Answer> answer(std::string_view route, const std::string& request) = 0;
    // "voiceSearch/deleteKeyWord": done(flag) once the user has answered the confirmation, never
    // when cancelled. false when this handler does not serve it.
    virtual bool deleteKeyWord(const std::string& request, std::function<void(bool)> done) = 0;
    // "operation/oneKeyDetect": done(the self-test object) once its probes have answered, on the
    // main loop. false when this handler does not serve it.
    virtual bool oneKeyDetect(std::function<void(nlohmann::ordered_json)>) { return false; }
};

}  // namespace mivora
