#include "platform/linux/web_process_settings.h"

#include <glib.h>

namespace velarto::linux_backend {

namespace {

struct Setting {
  const char* name;
  const char* value;
};

constexpr Setting kSettings[] = {
    // WebKit paints the page's layers on the GPU through Skia by default. With a software GL
    // driver (llvmpipe, as on machines without a GPU) that holds tens of MB in the web process
    // for a small, mostly still window; painting on the CPU looks the same.
    {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
    // The page is small and mostly waits; run in the interpreter, its script costs no compiled
    // code and none of the compiler's bookkeeping, which stayed in the web process after every
    // dialog.
    {"JSC_useJIT", "0"},
    // Painting and the compositor free buffers of tens to hundreds of KB; with glibc's defaults
    // they stay in the heap once freed (a dialog opened once left ~10 MB behind), with these they
    // go back to the system at once. The host itself has started by then, and needs none.
    {"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=32768:glibc.malloc.trim_threshold=65536:glibc.malloc.top_pad=0"},
};

std::vector<std::string>& added() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void apply_web_process_settings() {
  added().clear();
  for (const Setting& setting : kSettings) {
    if (g_getenv(setting.name)) continue;
    g_setenv(setting.name, setting.value, TRUE);
    added().emplace_back(setting.name);
  }
}

const std::vector<std::string>& web_process_only_variables() { return added(); }

GAppLaunchContext* user_program_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const std::string& name : added()) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

}  // namespace velarto::linux_backend
