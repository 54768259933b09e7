/*
 * Words the shell's own rejections and implements the once-only Reply, the numbered
 * ProgressChannel and the argument readers that the commands' front halves use. A front half calls
 * find_arg, read_arg or channel_arg on its Invocation. Each failure comes back as a Result
 * carrying the worded rejection, which the caller passes to Reply::reject. Reply gives up its sink
 * on the first answer, so any later answer finds it empty. ProgressChannel counts only the posts
 * the window accepted, and its mutex lets it post exactly one end marker.
 */
#include "shell_api.hpp"

#include <charconv>
#include <limits>
#include <utility>

#include "lib/records_json.hpp"

namespace vantrel {

// The page chooses the command name, so it is quoted by its start only.
std::string command_not_found_text(std::string_view command) {
  return "Command " + clipped_text(command) + " not found";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "Command " + clipped_text(command) + " missing required key " +
         std::string(key);
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reader_message) {
  return "Invalid args `" + std::string(key) + "` for command `" +
         clipped_text(command) + "`: " + std::string(reader_message);
}

std::string invalid_channel_text(std::string_view command,
                                 std::string_view key) {
  return "Invalid channel reference for `" + std::string(key) +
         "` of command `" + clipped_text(command) + "`.";
}

Reply::Reply(Sink sink) : sink_(std::move(sink)) {}

// The moved-from reply is left without a sink, so its destructor and any later answer on it do
// nothing.
Reply::Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, {})) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  // A self-move would otherwise reject the reply and then take back the now empty sink.
  if (this != &other) {
    // An unanswered reply that is overwritten is rejected first, so its call still gets an answer.
    if (sink_) reject(std::string(kAbandonedText));
    sink_ = std::exchange(other.sink_, {});
  }
  return *this;
}

Reply::~Reply() {
  if (sink_) reject(std::string(kAbandonedText));
}

void Reply::resolve(std::string json) {
  // Taken out first: the sink runs once even if it replies again itself.
  if (Sink sink = std::exchange(sink_, {})) sink(true, std::move(json));
}

void Reply::reject(std::string message) {
  if (Sink sink = std::exchange(sink_, {})) sink(false, std::move(message));
}

// Passes copies, since the result is only borrowed.
void Reply::answer(const Result<std::string>& result) {
  if (result.ok()) {
    resolve(result.value());
  } else {
    reject(result.message());
  }
}

ProgressChannel::ProgressChannel(std::shared_ptr<ShellWindow> window,
                                 uint32_t callback_id)
    : window_(std::move(window)), callback_id_(callback_id) {}

ProgressChannel::~ProgressChannel() { release(); }

bool ProgressChannel::send(std::string_view payload) {
  std::lock_guard<std::mutex> guard(lock_);
  if (released_ || !window_) return false;
  // The payload is inserted verbatim, so it must already be JSON text. The index is the count of
  // accepted posts so far.
  std::string envelope = "{\"index\":" + std::to_string(sent_) +
                         ",\"message\":" + std::string(payload) + "}";
  // A refused post takes no number: after accepted, refused, accepted, the indices sent are 0 and
  // 1.
  if (!window_->post(callback_id_, std::move(envelope))) return false;
  ++sent_;
  return true;
}

void ProgressChannel::release() {
  std::lock_guard<std::mutex> guard(lock_);
  // A second release, including the destructor's after an explicit one, sends nothing.
  if (released_) return;
  released_ = true;
  if (window_) {
    // The end marker carries the count of accepted messages, for example 2 after two accepted
    // sends. Its own post result is ignored, and the channel counts as released either way.
    window_->post(callback_id_,
                  "{\"end\":true,\"index\":" + std::to_string(sent_) + "}");
  }
  window_.reset();
}

std::optional<uint32_t> parse_channel_reference(std::string_view text) {
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  std::string_view digits = text.substr(kChannelPrefix.size());
  if (digits.empty()) return std::nullopt;
  // Only ASCII digits pass, so "+1", " 1" and "1a" are refused here. Leading zeros are read as
  // decimal, so "0042" gives 42.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint32_t id = 0;
  auto [end, err] =
      std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // Values above the uint32_t range, such as "4294967296", fail here with result_out_of_range.
  if (err != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return id;
}

Result<const nlohmann::json*> find_arg(const Invocation& call,
                                       std::string_view key) {
  // Arguments that are not an object, such as null or an array, give the missing-key rejection.
  if (call.args.is_object()) {
    auto it = call.args.find(key);
    // Points into call.args, so it is valid only while the call lives unchanged.
    if (it != call.args.end()) return &*it;
  }
  return Error{missing_key_text(call.command, key)};
}

Result<std::shared_ptr<ProgressChannel>> channel_arg(const Invocation& call,
                                                     std::string_view key) {
  Result<std::string> text = read_arg<std::string>(call, key, read_text_value);
  // A missing key or a non-string value keeps the rejection that read_arg worded.
  if (!text.ok()) return text.error();
  std::optional<uint32_t> id = parse_channel_reference(*text);
  if (!id) return Error{invalid_channel_text(call.command, key)};
  // Shared, so a body's closure can keep the channel alive after the front half returns.
  return std::make_shared<ProgressChannel>(call.window, *id);
}

// A null runtime is replaced by one with the default sizes, so runtime() always has one to return.
StateStore::StateStore(std::unique_ptr<AppState> state,
                       std::unique_ptr<AsyncRuntime> runtime)
    : state_(std::move(state)),
      runtime_(runtime ? std::move(runtime)
                       : std::make_unique<AsyncRuntime>()) {}

}  // namespace vantrel
