/*
 * Answers permission and capability questions on Linux by probing directly. Bluetooth asks BlueZ
 * on the system bus for an adapter. Sound opens its own short PulseAudio connection and falls back
 * to the ALSA device list whenever the server is absent, refused or silent. Speech checks for a
 * model directory, accessibility checks for the XTEST extension on X11, and screen capture reads
 * one root-window pixel. openSettings launches the first settings program found on PATH. shared()
 * returns an installed probe if one was set, and otherwise one static LinuxPermissionProbe.
 */
#include "platform/linux/LinuxPermissionProbe.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/linux/CpuDrawing.h"

namespace mivora {

namespace {

// Probes run on the main loop at start-up: a stalled bus or sound server must not hold it long.
constexpr int kBusTimeoutMs = 700;
// The wall-clock limit of askSoundServer's loop. Each loop pass polls for at most 50 ms, so the
// overrun stays small.
constexpr auto kSoundTimeout = std::chrono::milliseconds(700);

// Set by setShared. When it is null, shared() falls back to the built-in probe.
PermissionProbe* installed = nullptr;

// Reads child 0 of the reply tuple and stops at the first object exposing org.bluez.Adapter1.
// Every child value taken from the reply is unreffed.
bool hasAdapter(GVariant* reply) {
    // a{oa{sa{sv}}}: objects, each with its interfaces.
    GVariant* objects = g_variant_get_child_value(reply, 0);
    GVariantIter objectIter;
    g_variant_iter_init(&objectIter, objects);
    bool found = false;
    GVariant* interfaces = nullptr;
    while (!found && g_variant_iter_next(&objectIter, "{&o@a{sa{sv}}}", nullptr, &interfaces)) {
        GVariant* adapter = g_variant_lookup_value(interfaces, "org.bluez.Adapter1", nullptr);
        if (adapter) {
            found = true;
            g_variant_unref(adapter);
        }
        g_variant_unref(interfaces);
    }
    g_variant_unref(objects);
    return found;
}

using Server = LinuxPermissionProbe::ServerAnswer::Server;

// PulseAudio calls this once per source with eol 0, then once more with eol above 0 when the list
// is complete, or below 0 on failure.
void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* answer = static_cast<LinuxPermissionProbe::ServerAnswer*>(data);
    // A server that will not list its sources to us is keeping them from us.
    if (eol < 0) answer->server = Server::refused;
    if (eol) {
        // listed becomes true only when the list ended normally.
        answer->listed = eol > 0;
        return;
    }
    // A sink's monitor is not a microphone.
    if (info && info->monitor_of_sink == PA_INVALID_INDEX) answer->hasSource = true;
}

// Access and key errors mean refused, and a timeout means silent. Anything else, such as no server
// running, means absent, which makes soundInputFrom ask ALSA.
Server failedServer(int error) {
    if (error == PA_ERR_ACCESS || error == PA_ERR_AUTHKEY) return Server::refused;
    if (error == PA_ERR_TIMEOUT) return Server::silent;
    return Server::absent;
}

// One connection: the source list and, when asked and a source exists, a corked record stream
// of the default source that is dropped as soon as it is ready. Its own loop, so any thread.
LinuxPermissionProbe::ServerAnswer askSoundServer(bool openDefault) {
    // The answer starts as silent, so running out of time without an answer leaves it silent.
    LinuxPermissionProbe::ServerAnswer answer;
    answer.server = Server::silent;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "mivora-probe");
    pa_operation* list = nullptr;
    pa_stream* stream = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kSoundTimeout;
    bool done = false;
    // NOAUTOSPAWN keeps the probe from starting a sound server just to ask it.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        answer.server = failedServer(pa_context_errno(context));
        done = true;
    }
    while (!done && std::chrono::steady_clock::now() < deadline) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(state)) {
            answer.server = failedServer(pa_context_errno(context));
            break;
        }
        if (state == PA_CONTEXT_READY) {
            // The listing is requested once. onSource fills the answer during the dispatch calls
            // below.
            if (!list) list = pa_context_get_source_info_list(context, onSource, &answer);
            if (!list) answer.server = Server::refused;
            if (answer.server == Server::refused) break;
            // Without openDefault, or with no real source, the listing is the whole answer, and no
            // stream is opened.
            if (answer.listed && (!openDefault || !answer.hasSource)) {
                answer.server = Server::answered;
                break;
            }
            if (answer.listed && !stream) {
                // A minimal mono stream started corked, so it reaches ready without any audio
                // flowing.
                const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
                stream = pa_stream_new(context, "mivora-probe", &spec, nullptr);
                if (!stream || pa_stream_connect_record(stream, nullptr, nullptr,
                                                        PA_STREAM_START_CORKED) < 0) {
                    answer.server = Server::answered;
                    break;
                }
            }
            if (stream) {
                const pa_stream_state_t s = pa_stream_get_state(stream);
                // Ready means the default source could be opened. A failed or terminated stream
                // means it could not, but the server still answered.
                if (s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s)) {
                    answer.opened = s == PA_STREAM_READY;
                    answer.server = Server::answered;
                    break;
                }
            }
        }
        // Wake at least every 50 ms to honour the deadline.
        pa_mainloop_prepare(loop, 50 * 1000);
        pa_mainloop_poll(loop);
        pa_mainloop_dispatch(loop);
    }
    // The stream, then the pending operation, are released before the context and the loop they
    // depend on.
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (list) {
        pa_operation_cancel(list);
        pa_operation_unref(list);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return answer;
}

std::string findProgram(const char* name) {
    gchar* path = g_find_program_in_path(name);
    std::string found = path ? path : "";
    g_free(path);
    return found;
}

// The argv pointers point into args, which outlives the call, and the list is null-terminated. The
// environment comes from environmentForPrograms and is freed right after the spawn.
bool spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    gchar** environment = environmentForPrograms();
    const bool ok = g_spawn_async(nullptr, argv.data(), environment, G_SPAWN_DEFAULT, nullptr,
                                  nullptr, nullptr, &error);
    g_strfreev(environment);
    if (!ok) {
        HXLog("could not start {}: {}", args[0], error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    return ok;
}

}  // namespace

PermissionProbe& PermissionProbe::shared() {
    static LinuxPermissionProbe linux;
    return installed ? *installed : linux;
}

void PermissionProbe::setShared(PermissionProbe* probe) {
    installed = probe;
}

// With no system bus or no reply from org.bluez within the timeout, the result is restricted.
// NO_AUTO_START keeps the call from activating BlueZ, and only a present adapter counts as
// authorized.
int64_t LinuxPermissionProbe::bluetoothAuthorization() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return kRestricted;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
        G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr,
        &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return kRestricted;
    }
    const bool found = hasAdapter(reply);
    g_variant_unref(reply);
    return found ? kAuthorized : kRestricted;
}

// Example: if the server is absent and ALSA lists two devices but the first cannot be opened,
// hasSource is true and access is denied. If the server answered with no source, access is
// authorized because there is nothing to refuse.
PermissionProbe::SoundInput LinuxPermissionProbe::soundInputFrom(const ServerAnswer& answer,
                                                                 const AlsaCaptureDevices& alsa,
                                                                 bool openDefault) {
    SoundInput in;
    switch (answer.server) {
        case Server::answered:
            in.hasSource = answer.hasSource;
            if (openDefault) in.access = !answer.hasSource || answer.opened ? kAuthorized : kDenied;
            return in;
        case Server::refused:
            in.hasSource = !alsa.list().empty();
            in.access = kDenied;
            return in;
        // Access is left at SoundInput's default, because a server that stalled tells nothing
        // about it.
        case Server::silent:
            // A stalled server says nothing about access; its devices are still the kernel's.
            in.hasSource = answer.listed ? answer.hasSource : !alsa.list().empty();
            return in;
        case Server::absent:
            break;
    }
    const auto devices = alsa.list();
    in.hasSource = !devices.empty();
    // Only the first ALSA device is tried. With no devices at all, access counts as authorized.
    if (openDefault)
        in.access = devices.empty() || alsa.opens(devices.front()) ? kAuthorized : kDenied;
    return in;
}

PermissionProbe::SoundInput LinuxPermissionProbe::probeSound(bool openDefault) {
    const ServerAnswer answer = askSoundServer(openDefault);
    if (answer.server == Server::refused) HXLog("the sound server refused this application");
    if (answer.server == Server::silent)
        HXLog("the sound server did not answer within {} ms", kSoundTimeout.count());
    return soundInputFrom(answer, alsa_, openDefault);
}

// false is passed, so only the source list is fetched and no record stream is opened.
bool LinuxPermissionProbe::hasCaptureSource() {
    return probeSound(false).hasSource;
}

int64_t LinuxPermissionProbe::microphoneAuthorization() {
    return probeSound(true).access;
}

PermissionProbe::SoundInput LinuxPermissionProbe::soundInput() {
    return probeSound(true);
}

// The error code keeps filesystem errors from throwing, and any error reads as restricted.
int64_t LinuxPermissionProbe::speechAuthorization() {
    std::error_code ec;
    return std::filesystem::is_directory("/usr/share/pocketsphinx/model/en-us", ec) ? kAuthorized
                                                                                    : kRestricted;
}

bool LinuxPermissionProbe::accessibilityTrusted() {
    GdkDisplay* display = gdk_display_get_default();
    // Only an X11 display can have the extension, so Wayland or no display gives false.
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(gdk_x11_display_get_xdisplay(display), "XTEST", &opcode, &event, &error);
}

bool LinuxPermissionProbe::canCaptureScreen() {
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return false;
    // Reading one pixel at 0,0 of the root window is the whole test. A failed read means capture
    // is not possible.
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, 0, 0, 1, 1);
    if (!pixel) return false;
    g_object_unref(pixel);
    return true;
}

bool LinuxPermissionProbe::openSettings(int64_t kind) {
    struct Choice {
        const char* program;
        std::vector<std::string> args;
    };
    std::vector<Choice> choices;
    // Kind 0 is Bluetooth and kind 1 is sound. Any other kind leaves the list empty, and the call
    // returns false.
    if (kind == 0) {
        choices = {{"gnome-control-center", {"bluetooth"}}, {"blueman-manager", {}}};
    } else if (kind == 1) {
        choices = {{"gnome-control-center", {"sound"}}, {"pavucontrol", {"--tab=4"}}};
    }
    for (const auto& c : choices) {
        std::string path = findProgram(c.program);
        if (path.empty()) continue;
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The first program found on PATH decides the result. If its spawn fails, the next choice
        // is not tried.
        return spawn(argv);
    }
    return false;
}

}  // namespace mivora
