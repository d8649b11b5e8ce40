/*
 * Runs a firmware update as a chain of commands, where each command is sent only after the device
 * answers the previous one. A start calls begin(), which opens the chosen FirmwareChannel and tags
 * the run with a fresh exchange_ id. It then queues the first step on the worker thread. Every
 * write goes through the main loop and arms a time-out. Each answer runs handleLocked(), which
 * moves status_ through base address, erase, write and reboot. Failure, completion and cancel all
 * end in endExchange(). Callbacks carrying an older exchange id are dropped, which keeps a
 * restarted update clear of late events from the previous one.
 */
#include "device/firmware/OTAManagerTest.h"

#include "core/Log.h"
#include "device/DataDescription.h"
#include "device/firmware/YOKConvert.h"

namespace mivora {

namespace {

// Rounds value up to a whole number of steps, and never to fewer than one step. For example, 100
// with step 55 gives 110, and 0 with step 4096 gives 4096. This bounds the last address the erase
// and write cursors reach.
uint64_t roundUp(uint64_t value, uint64_t step) {
    return std::max<uint64_t>(1, (value + step - 1) / step) * step;
}

}  // namespace

OTAManagerTest::OTAManagerTest(Dispatch& dispatch)
    : dispatch_(dispatch), mainThread_(std::this_thread::get_id()) {}

// Taking threadLock_ stops otaThread() from creating a worker while the current one is being
// destroyed.
OTAManagerTest::~OTAManagerTest() {
    std::lock_guard<std::mutex> lock(threadLock_);
    worker_.reset();  // joins before the state it works on goes away
}

// The instance is never deleted, so it stays valid for callbacks that fire late during shutdown.
OTAManagerTest& OTAManagerTest::sharedManager() {
    static auto* instance = new OTAManagerTest(Dispatch::shared());
    return *instance;
}

OTAWorkerThread& OTAManagerTest::otaThread() {
    std::lock_guard<std::mutex> lock(threadLock_);
    if (!worker_) worker_ = std::make_unique<OTAWorkerThread>(kThreadName);
    return *worker_;
}

// exchange_ stays 0 until the first start attempt, so a fresh manager in kStarting does not count
// as running.
bool OTAManagerTest::isRunning() const {
    return exchange_.load() != 0 && status_.load() < kFailed;
}

bool OTAManagerTest::startUpdateOTA(std::shared_ptr<FirmwareChannel> peripheral) {
    if (isRunning()) {
        HXLog("固件升级进行中，拒绝再次开始");
        return false;
    }
    // A Bluetooth LE start remembers the peripheral in curPeripheral, so a later startUpdateOTA(0)
    // can reuse it.
    type = 0;
    curPeripheral = std::move(peripheral);
    return begin(curPeripheral);
}

bool OTAManagerTest::startUpdateOTA(int64_t transportType) {
    if (isRunning()) {
        HXLog("固件升级进行中，拒绝再次开始");
        return false;
    }
    type = transportType;
    // Type 0 reuses the last Bluetooth LE peripheral and any other value takes usbChannel. A null
    // road is reported as a failure by begin().
    return begin(type == 0 ? curPeripheral : usbChannel);
}

bool OTAManagerTest::begin(std::shared_ptr<FirmwareChannel> channel) {
    std::lock_guard<std::recursive_mutex> lock(state_);
    // Checked again under state_ because the callers' unlocked check can race with another start.
    if (isRunning()) {
        HXLog("固件升级进行中，拒绝再次开始");
        return false;
    }
    if (!checkBinValidate(binData)) {
        HXLog("固件文件无效，长度 {}", binData.size());
        // A refused start still takes a new exchange id, so this failure's cleanup applies to it
        // and late events of the previous run are dropped.
        ++exchange_;
        postErrorWithCode(kErrorCode, "invalid firmware image");
        return false;
    }
    if (!channel) {
        HXLog("没有可用的固件升级通道");
        ++exchange_;
        postErrorWithCode(kErrorCode, "firmware link unavailable");
        return false;
    }
    // The previous road and its pending time-out are cleared before the new exchange takes over.
    if (activeChannel_) activeChannel_->close();
    timeout_.cancel();

    const uint64_t id = ++exchange_;
    status_ = kStarting;
    awaitingAnswer_ = false;
    trunk_.rsp_data.reset();
    activeChannel_ = channel;
    // Both callbacks capture this start's id. Answers from an older exchange are dropped, and a
    // lost link is reported only while this exchange still runs.
    channel->open(
        [this, id](const Bytes& answer) {
            if (id == exchange_) _handleCharacteristicResponseData(answer);
        },
        [this, id] {
            if (id != exchange_ || !isRunning()) return;
            HXLog("固件升级中连接断开");
            postErrorWithCode(kErrorCode, "link lost");
        });
    // The start is reported right away, on the caller's thread.
    if (auto d = delegate.lock()) d->onOTAUpdateStart(*this);
    // The first step runs on the worker thread. If a cancel, failure or new start has come first,
    // the id or status check makes it do nothing.
    otaThread().post([this, id] {
        std::lock_guard<std::recursive_mutex> lock(state_);
        if (id == exchange_ && status_ == kStarting) handleLocked(std::nullopt);
    });
    return true;
}

void OTAManagerTest::cancelOTAUpdate() {
    std::lock_guard<std::recursive_mutex> lock(state_);
    const uint64_t s = status_;
    // Only states 1 to 4 can be cancelled. Cancelling closes the road and the time-out directly,
    // and the delegate gets no report.
    if (s < kBaseAddressRequested || s > kRebootSent) return;
    status_ = kCancelled;
    endExchange(exchange_);
}

void OTAManagerTest::_handleCharacteristicResponseData(const std::optional<Bytes>& data) {
    std::lock_guard<std::recursive_mutex> lock(state_);
    handleLocked(data);
}

void OTAManagerTest::handleLocked(const std::optional<Bytes>& data) {
    HXLog(">>> handle rsp hexString = {} in thread: {}!!!",
          YOKConvert::prexHexStrFromData(data.value_or(Bytes{})), OTAWorkerThread::currentName());
    const uint64_t status = status_;
    const bool waiting = status >= kBaseAddressRequested && status <= kRebootSent;
    // Only a whole answer moves the exchange on: it carries the result byte and bytes 4 to 7.
    const bool answer = data && data->size() >= 8;
    // Data that arrives while no command awaits its answer is dropped before anything else, so a
    // stale notification never advances the state.
    if (data && waiting && !awaitingAnswer_) {
        HXLog("没有待应答的命令，忽略数据 {}", YOKConvert::prexHexStrFromData(*data));
        return;
    }
    if (answer && waiting) {
        awaitingAnswer_ = false;
        trunk_.rsp_data = Bytes(data->begin() + 4, data->begin() + 8);
        // A first byte of 1 means the device refused the command. The time-out is left for
        // endExchange() to cancel.
        if ((*data)[0] == 1) {
            HXLog("!!!!!!!!! {} -> {} !!!!!!", dataDescription(Bytes{1}), 1);
            postErrorWithCode(kErrorCode, "response data code failed");
            return;
        }
        timeout_.cancel();
    } else {
        trunk_.rsp_data.reset();
    }
    // A short reply leaves awaitingAnswer_ and the time-out in place. If no whole answer follows,
    // the run ends as a time-out.
    if (waiting && !answer) {
        HXLog("忽略不完整的应答，长度 {}", data ? data->size() : 0);
        return;
    }

    const uint64_t B = trunk_.base_addr;
    // The end is computed in 64 bits. With base B and a 10000-byte image, it is B+10000.
    const uint64_t end = B + binData.size();
    switch (status) {
        case kStarting:
            if (data) return;  // the first step is the start's own, never an answer's
            postOTAUpdateProgressChanged(5);
            HXLog("🏆🏆 开始获取基地址操作 ！！");
            status_ = kBaseAddressRequested;
            _sendBaseAddrCmd();
            return;
        case kBaseAddressRequested:
            // data is known to hold at least 8 bytes here, because short or missing data returned
            // above.
            baseAddressArrived(*data);
            return;
        case kErasing:
            // erase_base_addr already points past the block just erased. For 10000 bytes that
            // means erases at B, B+4096 and B+8192, after which B+12288 ≥ B+10000 starts the
            // writing.
            if (trunk_.erase_base_addr < end) {
                HXLog("🥈 开始擦除地址: {}, 进度 {:.2f}",
                      YOKConvert::noPrexHexStrFromDecimal(trunk_.erase_base_addr),
                      static_cast<float>(trunk_.erase_base_addr) / static_cast<float>(end));
                _sendOTAEraseCmd();
            } else {
                HXLog("erase_base_addr == {},base_addr =={}", trunk_.erase_base_addr, B);
                HXLog("🏆🏆 开始传输文件操作 ！！");
                status_ = kWriting;
                _sendOTAFileDataCmd();
            }
            return;
        case kWriting:
            // The cursor has already moved past the chunk just answered. Progress maps the written
            // share onto 30 to 90, so 5500 of 11000 bytes reports 60.
            if (trunk_.update_addr < end) {
                const uint32_t written = trunk_.update_addr - trunk_.base_addr;
                HXLog("🥉 已传输文件传输大小 {} byte, bin文件总大小 {} ", written,
                      binData.size());
                const float r = static_cast<float>(written) / static_cast<float>(binData.size());
                postOTAUpdateProgressChanged(static_cast<float>(static_cast<double>(r) * 60 + 30));
                _sendOTAFileDataCmd();
            } else {
                HXLog("🏆🏆 开始重启操作 ！！");
                postOTAUpdateProgressChanged(100);
                status_ = kRebootSent;
                _sendOTARebootCmd();
            }
            return;
        // The answer to the reboot command completes the update.
        case kRebootSent:
            postOTAUpdateProgressChanged(100);
            HXLog("🏆🏆 重启完成 ！！");
            status_ = kFinished;
            postCompletion();
            return;
        // Failed, finished and cancelled states ignore anything that still arrives.
        default:
            return;
    }
}

void OTAManagerTest::baseAddressArrived(const Bytes& answer) {
    // Bytes 4 to 7 of the answer, read little-endian. For example, 00 10 00 08 gives 0x08001000.
    const uint32_t B = static_cast<uint32_t>(answer[4]) | static_cast<uint32_t>(answer[5]) << 8 |
                       static_cast<uint32_t>(answer[6]) << 16 |
                       static_cast<uint32_t>(answer[7]) << 24;
    // The erase and write addresses step past the image's end; they must not wrap around, or
    // the exchange would never reach its end.
    const uint64_t L = binData.size();
    // For example, a 10000-byte image at base 0xFFFFE000 would erase up to 0xFFFFE000+12288, which
    // is past 32 bits, so the run fails here.
    if (B + roundUp(L, kEraseBlock) > UINT32_MAX || B + roundUp(L, kChunk) > UINT32_MAX) {
        HXLog("基地址 {:08x} 加上长度 {} 超出 32 位", B, L);
        postErrorWithCode(kErrorCode, "base address out of range");
        return;
    }
    // The base, erase and write cursors all start at the base address.
    trunk_.base_addr = B;
    trunk_.erase_base_addr = B;
    trunk_.update_addr = B;
    postOTAUpdateProgressChanged(10);
    HXLog("🥇 已获取基地址: {:08x} base_address: {}", B, B);
    HXLog("🏆🏆 开始擦除操作 ！！");
    status_ = kErasing;
    _sendOTAEraseCmd();
}

void OTAManagerTest::_sendBaseAddrCmd() {
    Bytes command = buildCmdDataForBaseAddress();
    HXLog("基地址data=={}", dataDescription(command));
    _writeDataToPeripheral(command);
}

void OTAManagerTest::_sendOTAEraseCmd() {
    _writeDataToPeripheral(buildCmdDataForErase());
    // The command is built from the current address first, so the cursor moves only afterwards.
    trunk_.erase_base_addr += kEraseBlock;
}

void OTAManagerTest::_sendOTAFileDataCmd() {
    const uint32_t U = trunk_.update_addr;
    const uint32_t offset = U - trunk_.base_addr;
    const uint64_t end = static_cast<uint64_t>(trunk_.base_addr) + binData.size();
    // The last chunk is the remainder. For a 100-byte image, the chunk at B+55 has 45 bytes. The
    // cursor still moves by a whole kChunk.
    const uint64_t length = static_cast<uint64_t>(U + kChunk) < end ? kChunk : end - U;
    Bytes chunk(binData.begin() + offset, binData.begin() + offset + length);
    // The address is padded to 8 hex digits and then endian-swapped, which yields little-endian
    // bytes.
    const std::string address = YOKConvert::convertHexEndianToEndian(
        YOKConvert::addString("0", 8, YOKConvert::noPrexHexStrFromDecimal(U)));
    _writeDataToPeripheral(buildCmdUpdateData(chunk, address));
    trunk_.update_addr += kChunk;
}

void OTAManagerTest::_sendOTARebootCmd() {
    _writeDataToPeripheral(buildRebootCmdData());
}

void OTAManagerTest::_writeDataToPeripheral(const Bytes& value) {
    // Commands always leave from the main loop, where the links live; the worker's first one too.
    const uint64_t id = exchange_;
    // Each write arms a new time-out and sets awaitingAnswer_ before it sends. Answers are also
    // taken on the main loop, so the flag is set before any reply can arrive.
    dispatch_.async([this, id, value] {
        if (id != exchange_ || !isRunning() || !activeChannel_) return;
        timeout_.cancel();
        timeout_ = dispatch_.after(kAnswerTimeoutSeconds, [this, id] { timedOut(id); });
        awaitingAnswer_ = true;
        activeChannel_->write(value);
    });
}

void OTAManagerTest::timedOut(uint64_t exchange) {
    std::lock_guard<std::recursive_mutex> lock(state_);
    // Only a running current exchange can time out. A time-out that fires after that exchange has
    // ended does nothing.
    if (exchange != exchange_ || !isRunning()) return;
    HXLog("固件升级应答超时，状态 {}", status_.load());
    postErrorWithCode(kErrorCode, "response timed out");
}

void OTAManagerTest::postOTAUpdateProgressChanged(float progress) {
    dispatch_.async([this, progress] {
        if (auto d = delegate.lock()) d->onOTAUpdateStatusDidChange(*this, progress);
    });
}

void OTAManagerTest::postErrorWithCode(int64_t code, const std::string& msg) {
    // status_ changes at once, so isRunning() turns false right away. Cleanup and the report
    // follow on the main loop, and endExchange() skips them if a newer start has taken over.
    status_ = kFailed;
    const uint64_t id = exchange_;
    dispatch_.async([this, id, code, msg] {
        endExchange(id);
        OTAError error = errorWithCode(code, msg);
        if (auto d = delegate.lock()) d->onOTAUpdateStatusFailure(*this, error);
    });
}

void OTAManagerTest::postCompletion() {
    const uint64_t id = exchange_;
    dispatch_.async([this, id] {
        endExchange(id);
        if (auto d = delegate.lock()) d->onOTAUpdateStatusCompletion(*this);
    });
}

void OTAManagerTest::endExchange(uint64_t exchange) {
    // A second call finds activeChannel_ already reset, so ending an exchange twice closes the
    // road only once.
    if (exchange != exchange_) return;
    timeout_.cancel();
    if (activeChannel_) {
        activeChannel_->close();
        activeChannel_.reset();
    }
}

OTAError OTAManagerTest::errorWithCode(int64_t code, const std::string& msg) {
    // Both domain and failureReason carry the message.
    return OTAError{msg, code, msg, fmt::format("Code: {}, {}", code, msg)};
}

}  // namespace mivora
