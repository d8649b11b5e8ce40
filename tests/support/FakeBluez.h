#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mivora::test {

// A fake org.bluez on a private bus: one powered adapter and one connected mouse offering the
// service B03F with a notifying characteristic B03E, a command characteristic writable without
// response and the two firmware characteristics. Serves ObjectManager, Device1.Connect and the
// characteristic methods on the calling thread's main context, and records what it was asked.
class FakeBluez {
  public:
    using Bytes = std::vector<uint8_t>;

    static constexpr const char* kAdapter = "/org/bluez/hci0";
    static constexpr const char* kDevice = "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF";
    static constexpr const char* kService = "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF/service000a";
    static constexpr const char* kNotify =
        "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF/service000a/char000b";
    static constexpr const char* kCommand =
        "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF/service000a/char000e";
    static constexpr const char* kOtaWrite =
        "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF/service000a/char0010";
    static constexpr const char* kOtaRead =
        "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF/service000a/char0012";

    // With a second device of the same maker: a receiver offering the old-protocol service FFF0
    // with the key and firmware characteristics but no command characteristic. Its objects are
    // the first device's paths under this one.
    static constexpr const char* kSecondDevice = "/org/bluez/hci0/dev_FF_EE_DD_CC_BB_AA";

    struct Write {
        std::string path;
        Bytes value;
        std::string type;
    };

    // Connects to the bus at address and owns org.bluez there; ok() says whether it worked.
    explicit FakeBluez(const std::string& address, bool secondDevice = false);
    ~FakeBluez();
    FakeBluez(const FakeBluez&) = delete;
    FakeBluez& operator=(const FakeBluez&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // A notification: the characteristic's Value changes.
    void notify(const char* characteristic, const Bytes& value);
    // What a characteristic holds without notifying (a value left from long ago).
    void hold(const char* characteristic, const Bytes& value) { values[characteristic] = value; }
    void setConnected(bool connected);
    void setPowered(bool powered);

    // A stalling peer: Connect gets no answer until releaseConnects().
    bool holdConnect = false;
    void releaseConnects();

    // The command characteristic's UUID as the first device announces it; a mouse of the kind
    // whose command characteristic is B03F sends its voice as mSBC.
    std::string commandUuid = "0783fff1-8535-b5a0-7140-a304d2495cb8";
    std::vector<std::string> calls;  // "Method path"
    std::vector<Write> writes;
    // ReadValue answers the characteristic's last value and, as BlueZ does, announces what it
    // read as a Value change: before its answer, after it, or (None) not at all.
    enum class ReadEcho { BeforeReply, AfterReply, None };
    ReadEcho readEcho = ReadEcho::BeforeReply;
    std::map<std::string, Bytes> values;

  private:
    static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
    void methodCall(const std::string& path, const std::string& method, GVariant* parameters,
                    GDBusMethodInvocation* invocation);
    GVariant* managedObjects() const;
    GVariant* interfacesOf(const std::string& path) const;
    void changed(const char* path, const char* interface, const char* key, GVariant* value);
    void registerObject(const char* path, const char* interface);

    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    std::vector<guint> registrations_;
    std::vector<GDBusMethodInvocation*> heldConnects_;
    std::string error_;
    bool secondDevice_ = false;
    bool powered_ = true;
    bool connected_ = true;
};

}  // namespace mivora::test
