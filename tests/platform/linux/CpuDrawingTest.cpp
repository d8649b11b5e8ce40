#include "platform/linux/CpuDrawing.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace mivora::test {
namespace {

std::string valueIn(gchar** environment, const char* name) {
    const gchar* value = g_environ_getenv(environment, name);
    return value ? value : "<unset>";
}

// The defaults are ours: a value the user set stays, and programs we start see the user's values
// but none of ours (a browser started from here must not lose its GPU).
TEST(CpuDrawingTest, UserValuesWinAndProgramsWeStartGetNoneOfOurs) {
    setenv("GDK_GL", "always", 1);
    unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    unsetenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
    preferCpuDrawing();
    EXPECT_STREQ(getenv("GDK_GL"), "always");
    EXPECT_STREQ(getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    ASSERT_NE(getenv("WEBKIT_WEB_RENDER_DEVICE_FILE"), nullptr);

    gchar** spawned = environmentForPrograms();
    EXPECT_EQ(valueIn(spawned, "GDK_GL"), "always");
    EXPECT_EQ(valueIn(spawned, "WEBKIT_DISABLE_DMABUF_RENDERER"), "<unset>");
    EXPECT_EQ(valueIn(spawned, "WEBKIT_WEB_RENDER_DEVICE_FILE"), "<unset>");
    EXPECT_NE(valueIn(spawned, "PATH"), "<unset>");
    g_strfreev(spawned);

    GAppLaunchContext* context = g_app_launch_context_new();
    forgetCpuDrawing(context);
    gchar** launched = g_app_launch_context_get_environment(context);
    EXPECT_EQ(valueIn(launched, "GDK_GL"), "always");
    EXPECT_EQ(valueIn(launched, "WEBKIT_DISABLE_DMABUF_RENDERER"), "<unset>");
    EXPECT_EQ(valueIn(launched, "WEBKIT_WEB_RENDER_DEVICE_FILE"), "<unset>");
    g_strfreev(launched);
    g_object_unref(context);

    unsetenv("GDK_GL");
    unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    unsetenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
}

}  // namespace
}  // namespace mivora::test
