// What the commands see of the desktop shell: an invocation with its reply,
// the sending window's progress channels and the state store. The shell
// implements the window and the reply sink; nothing here knows the toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app_state.hpp"
#include "lib/error.hpp"
#include "runtime.hpp"

namespace vantrel {

// The shell's own rejections, worded once for every command. They arise
// before a command's body runs and change nothing.
std::string command_not_found_text(std::string_view command);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reader_message);
std::string invalid_channel_text(std::string_view command,
                                 std::string_view key);
// Given to a call whose job the runtime dropped unrun (it was shutting down).
inline constexpr std::string_view kAbandonedText =
    "The task was stopped because Vantrel is shutting down.";

// A channel reference from the page: this prefix and the callback's number.
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// The answer to one call. The first resolve or reject answers it; any later
// one is ignored. A reply dropped unanswered rejects with kAbandonedText, so
// the page never waits forever. Move-only; used by one thread at a time.
class Reply {
 public:
  // resolved: `text` is the result as JSON text; otherwise `text` is the
  // failure message, which the shell hands to the page as a JSON string.
  // May be called from any thread.
  using Sink = std::function<void(bool resolved, std::string text)>;

  Reply() = default;
  explicit Reply(Sink sink);
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve(std::string json);
  void reject(std::string message);
  // Resolves with the JSON text or rejects with the failure text.
  void answer(const Result<std::string>& result);
  bool answered() const { return !sink_; }

 private:
  Sink sink_;
};

// The window that sent a call, as the shell provides it. Its last reference
// may be dropped on any thread: channels and calls end on the runtime's.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  // Delivers one JSON text to the page's callback `callback_id`, in call
  // order; false when it could not be sent. May be called from any thread.
  virtual bool post(uint32_t callback_id, std::string json) = 0;
};

struct Invocation {
  std::string command;
  nlohmann::json args;  // one object, camelCase keys
  Reply reply;
  std::shared_ptr<ShellWindow> window;
};

// A progress channel to one page callback. Messages go out as
// {"index":i,"message":payload}, numbered from 0; a message that could not
// be sent takes no number, so the page, which delivers in index order, never
// waits for it. Release sends {"end":true,"index":count} once; later sends
// are dropped. Safe to use from several threads.
class ProgressChannel {
 public:
  ProgressChannel(std::shared_ptr<ShellWindow> window, uint32_t callback_id);
  ~ProgressChannel();  // releases
  ProgressChannel(const ProgressChannel&) = delete;
  ProgressChannel& operator=(const ProgressChannel&) = delete;

  // `payload` is a JSON text. False when dropped.
  bool send(std::string_view payload);
  void release();

 private:
  std::mutex lock_;
  std::shared_ptr<ShellWindow> window_;  // by lock_
  const uint32_t callback_id_;
  uint64_t sent_ = 0;      // by lock_
  bool released_ = false;  // by lock_
};

// Parses "__CHANNEL__:<number>"; none for anything else.
std::optional<uint32_t> parse_channel_reference(std::string_view text);

// The value of `key` in the call's arguments, or the missing-key rejection.
Result<const nlohmann::json*> find_arg(const Invocation& call,
                                       std::string_view key);

// Reads `key` with `read` (a JSON value to a Result<T> carrying the reader's
// message); a failure becomes the invalid-arguments rejection.
template <class T, class Read>
Result<T> read_arg(const Invocation& call, std::string_view key, Read&& read) {
  Result<const nlohmann::json*> value = find_arg(call, key);
  if (!value.ok()) return value.error();
  Result<T> out = read(**value);
  if (!out.ok()) {
    return Error{invalid_args_text(call.command, key, out.message())};
  }
  return out;
}

// Reads `key` as a channel reference and opens it on the call's window.
Result<std::shared_ptr<ProgressChannel>> channel_arg(const Invocation& call,
                                                     std::string_view key);

// The shell's state store: owns the one AppState and the runtime from
// start-up's hand-over until the process ends. The program never destroys
// it: that would wait for a running scan or clean-up to finish.
class StateStore {
 public:
  // Without a runtime, one is made with the default sizes.
  explicit StateStore(std::unique_ptr<AppState> state,
                      std::unique_ptr<AsyncRuntime> runtime = nullptr);
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  AppState& state() const { return *state_; }
  AsyncRuntime& runtime() const { return *runtime_; }

 private:
  std::unique_ptr<AppState> state_;
  // Declared last so its threads end before the state goes.
  std::unique_ptr<AsyncRuntime> runtime_;
};

}  // namespace vantrel
