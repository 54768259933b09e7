/*
 * Sends a "shell:" call through the permission check and then the operation table, rejecting at
 * the first failure; anything else goes to the application handler.
 */
#include "router.hpp"

#include "message.hpp"

namespace vantrel::shell {

void Router::route(Invocation& call, std::string_view window_label) const {
  if (std::optional<std::string_view> op = shell_operation(call.command)) {
    // With no check set, every shell operation is refused.
    if (!allowed || !allowed(*op, window_label)) {
      call.reply.reject(refused_operation_text(call.command, window_label));
      return;
    }
    auto it = operations.find(*op);
    if (it == operations.end()) {
      call.reply.reject(unavailable_operation_text(call.command));
      return;
    }
    it->second(call);
    return;
  }
  if (!commands || !commands(call)) {
    call.reply.reject(command_not_found_text(call.command));
  }
}

}  // namespace vantrel::shell
