#pragma once
// The host services the page may call, each checked against the capability
// before anything happens.
#include "core/bridge.h"
#include "core/platform.h"

namespace velarto {

// Registers process, HTTP, file, path, dialog, opener and credential operations.
void register_host_services(Dispatcher& dispatcher, Platform& platform);

}  // namespace velarto
