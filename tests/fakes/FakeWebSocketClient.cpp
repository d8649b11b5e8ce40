/*
 * Hands out connections that share a heap record with the client, so the test plays the peer
 * through the record while the code under test holds the connection. connect stores the request
 * and handlers in a new record, keeps it in the client's list and wraps it in a FakeConnection.
 * The owner's sends and closes write into the record, and the record's peer methods call the
 * stored handlers. Destroying the connection marks the record dropped, which silences later
 * callbacks while the record stays readable.
 */
#include "fakes/FakeWebSocketClient.h"

namespace mivora::test {

namespace {

using State = WebSocketConnection::State;

class FakeConnection : public WebSocketConnection {
  public:
    explicit FakeConnection(std::shared_ptr<FakeWebSocketClient::Record> record)
        : record_(std::move(record)) {}
    // Marks the record rather than clearing its handlers, so state, sent and closeRequested stay
    // readable after the owner lets go.
    ~FakeConnection() override { record_->dropped = true; }

    State state() const override { return record_->state; }
    // Accepts nothing but Open, so a send while Connecting or Closing returns false and leaves
    // sent unchanged.
    bool sendBinary(const uint8_t* data, size_t size) override {
        if (record_->state != State::Open) return false;
        record_->sent.push_back({false, std::vector<uint8_t>(data, data + size)});
        return true;
    }
    bool sendText(std::string_view text) override {
        if (record_->state != State::Open) return false;
        record_->sent.push_back({true, std::vector<uint8_t>(text.begin(), text.end())});
        return true;
    }
    // closeRequested is set even on an already closed connection. The state moves to Closing only
    // from Open or Connecting, and stays there until the test calls finishClose or serverClose.
    void close() override {
        record_->closeRequested = true;
        if (record_->state == State::Open || record_->state == State::Connecting)
            record_->state = State::Closing;
    }
    std::string host() const override { return WebSocketClient::hostOf(record_->request.url); }

  private:
    std::shared_ptr<FakeWebSocketClient::Record> record_;
};

}  // namespace

// The state changes even after a drop; only the callback is held back.
void FakeWebSocketClient::Record::open() {
    state = State::Open;
    if (!dropped && handlers.opened) handlers.opened();
}

void FakeWebSocketClient::Record::fail(const std::string& reason) {
    state = State::Closed;
    if (!dropped && handlers.failed) handlers.failed(reason);
}

void FakeWebSocketClient::Record::serverClose(int code, bool clean) {
    state = State::Closed;
    if (!dropped && handlers.closed) handlers.closed(code, "", clean);
}

void FakeWebSocketClient::Record::receive(const std::string& text) {
    if (!dropped && handlers.received)
        handlers.received({true, std::vector<uint8_t>(text.begin(), text.end())});
}

// Reports code 1000 as a clean close, the same values serverClose uses by default.
void FakeWebSocketClient::Record::finishClose() {
    serverClose(1000, true);
}

std::vector<std::string> FakeWebSocketClient::Record::sentTexts() const {
    std::vector<std::string> out;
    for (const auto& m : sent) out.push_back(m.asText());
    return out;
}

std::unique_ptr<WebSocketConnection> FakeWebSocketClient::connect(
    const WebSocketRequest& request, WebSocketConnection::Handlers handlers) {
    auto record = std::make_shared<Record>();
    record->request = request;
    record->handlers = std::move(handlers);
    records_.push_back(record);
    return std::make_unique<FakeConnection>(record);
}

}  // namespace mivora::test
