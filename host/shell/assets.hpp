#pragma once
// Serves the embedded web build through a custom URI scheme; nothing of the
// interface is read from disk at run time.
#include <webkit2/webkit2.h>

namespace shell {

struct AppConfig;

inline constexpr const char* kAssetResourcePrefix = "/pm/web";

void register_asset_scheme(WebKitWebContext* context, const AppConfig& config);

}  // namespace shell
