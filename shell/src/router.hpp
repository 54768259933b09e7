// Where one call from the page goes: a shell operation after the permission
// check, or the application's command handler.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell_api.hpp"

namespace vantrel::shell {

// A shell operation; runs on the main thread and answers `call.reply`.
using Operation = std::function<void(Invocation& call)>;
// The application's command handler: false leaves the reply to the shell.
using CommandHandler = std::function<bool(Invocation& call)>;
using PermissionCheck =
    std::function<bool(std::string_view operation, std::string_view label)>;

struct Router {
  PermissionCheck allowed;
  std::map<std::string, Operation, std::less<>> operations;
  CommandHandler commands;

  // A shell operation the window may not use is refused here, before any
  // code of the program sees it; an unknown command is refused after the
  // handler declines it.
  void route(Invocation& call, std::string_view window_label) const;
};

}  // namespace vantrel::shell
