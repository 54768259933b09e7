// The native end of the bridge: injects the bridge scripts and turns each
// message from the page into an Invocation for the router.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "router.hpp"
#include "shell_config.hpp"
#include "web_window.hpp"

namespace vantrel::shell {

struct BridgeHost {
  const Router* router;
  std::shared_ptr<WebWindow> window;
};

// `host` lives until the process ends.
void install_bridge(WebKitUserContentManager* content,
                    const ShellConfig& config, BridgeHost* host);

}  // namespace vantrel::shell
