/*
 * Sends the app's JSON requests and chooses which configured API host they go to.
 * getIpAddressWithSuccess probes every configured host at once and times each answer. The fastest
 * probe that reports rc zero sets the shared request manager's base URL; otherwise a configured
 * fallback is used, or no base URL at all. Cloud API calls go through toApi, which holds each call
 * until a base URL is chosen, then sends it to that base plus the path or fails it on the main
 * loop. The firmware comparison skips the race and uses its own base URL setting.
 */
#include "core/net/BWHTTPRequest.h"
#include "core/net/UrlText.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <random>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/net/ResultCode.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {

using url::trimSlash;

using nlohmann::json;
namespace keys = service_keys;

// Seconds applied to every request built in this file. It is read when a request is built, so a
// change affects only later requests.
double timeout = 30;

// An empty answer is treated throughout as a setting that is not configured.
std::string setting(const char* key) {
    return ServiceSettings::shared().value(key);
}

// Where a host setting is probed and what base URL it gives.
struct Candidate {
    std::string host;
    std::string probeUrl;
    std::string baseUrl;
};

// A host with a scheme is used as given, with the trailing slash trimmed so the appended paths do
// not double it. A bare host is probed over plain HTTP, but its base URL uses HTTPS. Either way
// the base URL ends in "/api".
Candidate candidate(const std::string& host) {
    if (host.find("://") != std::string::npos) {
        std::string origin = trimSlash(host);
        return {host, origin + BWHTTPRequest::kProbePath, origin + "/api"};
    }
    return {host, "http://" + host + BWHTTPRequest::kProbePath, "https://" + host + "/api"};
}

struct Race {
    std::mutex lock;
    // Starts at the largest double so the first successful probe always becomes the fastest.
    double fastestTime = std::numeric_limits<double>::max();
    std::optional<Candidate> fastest;
    // Probes still waiting for an answer; the race ends when this reaches zero.
    int outstanding = 0;
    std::function<void()> completion;
    std::string fallbackBase;
};

// Copies the winner under the lock, then sets the base URL: the winner's, else the fallback
// host's, else none, which makes waiting API calls fail unsent. Completion runs only after the
// base URL is set.
void endRace(const std::shared_ptr<Race>& race) {
    std::optional<Candidate> winner;
    {
        std::lock_guard<std::mutex> guard(race->lock);
        winner = race->fastest;
    }
    auto& manager = HXHttpRequestManager::sharedHXHttpRequestManager();
    if (winner) {
        HXLog("The fastest server is: {}", winner->host);
        manager.setBaseUrl(winner->baseUrl);
    } else if (race->fallbackBase.empty()) {
        HXLog("no API host answered and no fallback host is configured");
        manager.setBaseUrl(std::nullopt);
    } else {
        manager.setBaseUrl(race->fallbackBase);
    }
    if (race->completion) race->completion();
}

// Used both for probes and for API GETs, so probes share the request timeout.
HttpRequest jsonGet(const std::string& url, const std::optional<BWHTTPRequest::Parameters>& p) {
    HttpRequest request;
    request.url = url;
    if (p)
        for (const auto& [k, v] : *p) request.query.emplace_back(k, v);
    request.headers = {{"Content-Type", "application/json"}};
    request.timeoutSeconds = timeout;
    return request;
}

// Fails a request that has no host to go to, on the main loop, as a sent one would fail.
BWHTTPRequest::Task failUnsent(BWHTTPRequest::Failure failure) {
    // The task is returned before the failure runs, so a caller can still cancel it and suppress
    // the failure callback.
    auto task = std::make_shared<HttpTask>();
    Dispatch::shared().async([task, failure = std::move(failure)] {
        if (!task->isCancelled()) failure(HttpFailure{0, "no API host"});
    });
    return task;
}

// A request to the cloud API. While the host race runs it waits for the base URL, so it goes to
// the chosen host, after the requests that waited before it; once no base URL could be chosen it
// is not sent at all (it would have no host) and fails on the main loop.
BWHTTPRequest::Task toApi(const std::string& path,
                          std::function<BWHTTPRequest::Task(const std::string& url)> send,
                          BWHTTPRequest::Failure failure) {
    // The returned task stands in for the request not yet sent. Cancelling it before the base URL
    // is chosen stops the send; once the request is sent, a cancel is forwarded to the real task.
    auto task = std::make_shared<HttpTask>();
    auto& manager = HXHttpRequestManager::sharedHXHttpRequestManager();
    if (manager.choosingBaseUrl()) HXLog("{} waits for the API host race", path);
    manager.whenBaseUrlChosen([task, path, send = std::move(send), failure = std::move(failure)] {
        if (task->isCancelled()) return;
        const auto& base = HXHttpRequestManager::sharedHXHttpRequestManager().baseUrl();
        BWHTTPRequest::Task sent;
        // An empty base URL counts as no host, the same as none.
        if (base && !base->empty()) {
            sent = send(*base + path);
        } else {
            HXLog("{} not sent: no API host", path);
            sent = failUnsent(failure);
        }
        task->setOnCancel([sent] {
            if (sent) sent->cancel();
        });
    });
    return task;
}

// Captures the parameters and callbacks by value because the send may run long after this call
// returns.
BWHTTPRequest::Task getFromApi(const std::string& path, const BWHTTPRequest::Parameters& parameters,
                               BWHTTPRequest::Success success, BWHTTPRequest::Failure failure) {
    return toApi(
        path,
        [parameters, success, failure](const std::string& url) {
            return BWHTTPRequest::requestWithURL(url, parameters, success, failure);
        },
        failure);
}

}  // namespace

double BWHTTPRequest::requestTimeout() {
    return timeout;
}
void BWHTTPRequest::setRequestTimeout(double seconds) {
    timeout = seconds;
}

void BWHTTPRequest::getIpAddressWithSuccess(std::function<void()> completion) {
    auto race = std::make_shared<Race>();
    race->completion = std::move(completion);
    std::vector<Candidate> candidates;
    for (const char* key : keys::kApiHosts) {
        std::string host = setting(key);
        if (host.empty()) {
            HXLog("API host {}: {}", key, ServiceSettings::kNotConfigured);
            continue;
        }
        candidates.push_back(candidate(host));
    }
    // This host is also probed like the others; its base URL is kept as the fallback for when no
    // probe succeeds.
    if (std::string fallback = setting(keys::kApiHosts[2]); !fallback.empty())
        race->fallbackBase = candidate(fallback).baseUrl;
    // From here on, API requests wait for the race's choice instead of going nowhere.
    HXHttpRequestManager::sharedHXHttpRequestManager().beginChoosingBaseUrl();
    // With nothing to probe, endRace is dispatched to the main loop instead of being called here,
    // and there it picks the fallback or none and runs completion.
    if (candidates.empty()) {
        Dispatch::shared().async([race] { endRace(race); });
        return;
    }
    // Set before any probe starts, so an early answer cannot bring the count to zero while later
    // probes are still being started.
    race->outstanding = static_cast<int>(candidates.size());
    for (const Candidate& c : candidates) {
        // Each probe is timed from just before it is sent, not from the start of the race.
        auto start = std::chrono::steady_clock::now();
        auto finished = [race] {
            if (--race->outstanding == 0) endRace(race);
        };
        HttpRequest probe = jsonGet(c.probeUrl, std::nullopt);
        probe.maxBytes = HttpRequest::kProbeReplyBytes;  // plain HTTP: anyone on the way may answer
        HttpClient::shared().fetchJson(
            probe,
            [race, c, start, finished](json reply) {
                std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
                // Any object reply, even one whose rc is not zero, overwrites the stored address
                // with its "msg" string or clears it.
                if (reply.is_object()) {
                    auto msg = reply.find("msg");
                    HXUserInfoData::sharedHXUserInfoData().ipAddress =
                        msg != reply.end() && msg->is_string()
                            ? std::optional<std::string>(msg->get<std::string>())
                            : std::nullopt;
                }
                // An absent rc counts as failure; only a zero rc makes the host eligible. The lock
                // guards the comparison against other probes' answers.
                if (ResultCode::isZero(reply, "rc", ResultCode::IfAbsent::Failure)) {
                    HXLog("Request time for {}: {:f} seconds", c.host, elapsed.count());
                    std::lock_guard<std::mutex> guard(race->lock);
                    if (elapsed.count() < race->fastestTime) {
                        race->fastestTime = elapsed.count();
                        race->fastest = c;
                    }
                }
                finished();
            },
            [c, finished](HttpFailure failure) {
                // A failed probe only counts down; it can never win.
                HXLog("Error requesting {}: {}", c.host, failure.reason);
                finished();
            });
    }
}

BWHTTPRequest::Task BWHTTPRequest::requestWithURL(const std::string& url,
                                                  const std::optional<Parameters>& parameters,
                                                  Success success, Failure failure) {
    return HttpClient::shared().fetchJson(
        jsonGet(url, parameters), [success](json reply) { success(reply); },
        [failure](HttpFailure f) { failure(f); });
}

BWHTTPRequest::Task BWHTTPRequest::requestPostWithURL(const std::string& url,
                                                      const json& parameters, Success success,
                                                      Failure failure) {
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = url;
    request.body = HttpRequest::Body::Json;
    // A null parameter object is sent as an empty JSON object rather than null.
    request.json = parameters.is_null() ? json::object() : parameters;
    request.headers = {{"Content-Type", "application/json"}};
    request.timeoutSeconds = timeout;
    return HttpClient::shared().fetchJson(
        request, [success](json reply) { success(reply); },
        [failure](HttpFailure f) { failure(f); });
}

BWHTTPRequest::Task BWHTTPRequest::getAppUILanguseWithSuccess(Success success, Failure failure) {
    // The app id goes in the query; like every getFromApi call, this waits for the host race.
    return getFromApi("/api-product/applicationLanguage/mainAppIdLanguages",
                      Parameters{{"appId", kAppId}}, std::move(success), std::move(failure));
}

BWHTTPRequest::Task BWHTTPRequest::getProductReleaseStatusWithParameters(
    const Parameters& parameters, Success success, Failure failure) {
    return getFromApi("/api-product/customerProduct/productReleaseStatus", parameters,
                      std::move(success), std::move(failure));
}

BWHTTPRequest::Task BWHTTPRequest::getJsonForDeskTopWithParameters(const Parameters& parameters,
                                                                   Success success,
                                                                   Failure failure) {
    return getFromApi("/api-product/projectSetting/jsonForDeskTop", parameters, std::move(success),
                      std::move(failure));
}

BWHTTPRequest::Task BWHTTPRequest::getDeviceTokenWithParameters(const Parameters& parameters,
                                                                Success success, Failure failure) {
    // Unlike the other API calls, this one is a POST, with the parameters converted to a JSON
    // body.
    return toApi(
        "/api-product/device/checkDevice",
        [body = json(parameters), success, failure](const std::string& url) {
            return requestPostWithURL(url, body, success, failure);
        },
        failure);
}

BWHTTPRequest::Task BWHTTPRequest::checkDeviceOtaUpdateWithParameters(const Parameters& parameters,
                                                                      Success success,
                                                                      Failure failure) {
    // This call ignores the host race and is sent at once to the kDevApiBaseUrl setting.
    const std::string base = trimSlash(setting(keys::kDevApiBaseUrl));
    if (base.empty()) {
        // A bare path has no host: the request could go nowhere.
        HXLog("firmware comparison not sent: {} {}", keys::kDevApiBaseUrl,
              ServiceSettings::kNotConfigured);
        return failUnsent(std::move(failure));
    }
    return requestWithURL(base + "/api-product/firmwareManagement/compareVersion", parameters,
                          std::move(success), std::move(failure));
}

BWHTTPRequest::Task BWHTTPRequest::getAppMainConfigParameters(const std::string& languageCode,
                                                              Success success, Failure failure) {
    // Sends both the requested language code and the app id as query items.
    return getFromApi("/api-product/internationalization/mainAppIdJson",
                      Parameters{{"languageCode", languageCode}, {"appId", kAppId}},
                      std::move(success), std::move(failure));
}

BWHTTPRequest::Task BWHTTPRequest::getTabListWithParameters(const Parameters& parameters,
                                                            Success success, Failure failure) {
    return getFromApi("/api-product/tabManagement/tabList", parameters, std::move(success),
                      std::move(failure));
}

}  // namespace mivora
