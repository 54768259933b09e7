/*
 * Carries out the five short commands against the shared AppState, and routes each known command
 * name to its handler. command_dispatch searches a fixed table of seven names. Each run_ wrapper
 * reads its arguments from the Invocation, rejects on the first bad one, and answers with the
 * command's JSON text or failure text. Settings and scan are copied or replaced under their locks,
 * settings_lock before scan_lock. start_scan and clean_items hand the call over to tasks.
 */
#include "commands.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app_json.hpp"
#include "lib/config.hpp"
#include "lib/paths.hpp"
#include "lib/platform.hpp"
#include "lib/records_json.hpp"
#include "tasks.hpp"

namespace vantrel {

Result<std::string> get_state(AppState& state) {
  StartupState out;
  {
    // Both copies are taken while both locks are held, so the settings and scan come from the same
    // moment; the JSON is written only after the locks are released.
    std::lock_guard<std::mutex> settings_guard(state.settings_lock);
    out.settings = state.settings;
    std::lock_guard<std::mutex> scan_guard(state.scan_lock);
    out.scan = state.scan;
  }
  out.home = lossy_text(state.env_paths.home);
  out.platform = platform_name(kCurrentPlatform);
  out.warning = state.warning;
  return write_startup_state_json(out);
}

Result<std::string> save_settings(AppState& state, const Settings& settings) {
  // Roots are only tested; they are stored as received. One that cannot be
  // resolved is no failure.
  for (const Path& root : settings.roots) {
    std::optional<Path> canonical = canonical_path(root);
    // A root that resolves is judged by its canonical form, so a symlink to / is refused, yet the
    // text quotes the root as it was sent, clipped.
    if (canonical && !is_specific_folder(*canonical)) {
      return Error{clipped_text(lossy_text(root)) + std::string(kTooBroadText)};
    }
  }
  // The file is written before the held settings change, so a failed write leaves memory as it
  // was.
  Status written = write_settings(settings);
  if (!written.ok()) {
    return Error{std::string(kSaveFailedText) + written.message()};
  }
  std::lock_guard<std::mutex> guard(state.settings_lock);
  state.settings = settings;
  return std::string("null");
}

Result<std::string> cancel(AppState& state) {
  state.cancel_flag->store(true, std::memory_order_release);
  return std::string("null");
}

Result<std::string> ignore_item(AppState& state, const std::string& id,
                                bool ignore) {
  Settings settings;
  {
    std::lock_guard<std::mutex> guard(state.settings_lock);
    settings = state.settings;
  }
  // Erasing first and then appending keeps the id at most once and moves it to the end; for
  // example, ignored {a,x} with a ignored again gives {x,a}.
  std::erase(settings.ignored, id);
  if (ignore) {
    settings.ignored.push_back(id);
    std::lock_guard<std::mutex> guard(state.scan_lock);
    if (state.scan) {
      std::erase_if(state.scan->items,
                    [&](const Item& item) { return item.id == id; });
      (void)write_last_scan(*state.scan);  // a failed write is dropped
    }
  }
  // The pruning above stays even when this write fails.
  Status written = write_settings(settings);
  if (!written.ok()) {
    return Error{std::string(kSaveFailedText) + written.message()};
  }
  // The reply is built from the local copy before that copy is moved into the state.
  Result<std::string> json = write_settings_json(settings);
  std::lock_guard<std::mutex> guard(state.settings_lock);
  state.settings = std::move(settings);
  return json;
}

Result<std::string> disk_space(const AppState& state) {
  std::optional<DiskSpace> space;
  const Path& home = state.env_paths.home;
  struct statvfs info {};
  // A home with an embedded NUL cannot pass whole through c_str, so it is treated as unqueryable
  // and the reply is null.
  if (home.find('\0') == Path::npos && statvfs(home.c_str(), &info) == 0) {
    // The block counts may be 32-bit; the products must not be.
    const auto fragment = static_cast<uint64_t>(info.f_frsize);
    // Example: a 4096-byte fragment and 1,000,000 available blocks give 4,096,000,000 free bytes,
    // more than 32 bits hold.
    space = DiskSpace{fragment * static_cast<uint64_t>(info.f_bavail),
                      fragment * static_cast<uint64_t>(info.f_blocks)};
  }
  return write_disk_space_json(space);
}

namespace {

void run_get_state(StateStore& store, Invocation& call) {
  call.reply.answer(get_state(store.state()));
}

void run_save_settings(StateStore& store, Invocation& call) {
  Result<Settings> settings = read_arg<Settings>(
      call, "settings",
      [](const nlohmann::json& value) { return read_settings(value); });
  if (!settings.ok()) return call.reply.reject(settings.message());
  call.reply.answer(save_settings(store.state(), *settings));
}

void run_cancel(StateStore& store, Invocation& call) {
  call.reply.answer(cancel(store.state()));
}

void run_ignore_item(StateStore& store, Invocation& call) {
  Result<std::string> id = read_arg<std::string>(call, "id", read_text_value);
  // Arguments are read in order, so a call missing both keys reports id.
  if (!id.ok()) return call.reply.reject(id.message());
  Result<bool> ignore = read_arg<bool>(call, "ignore", read_bool_value);
  if (!ignore.ok()) return call.reply.reject(ignore.message());
  call.reply.answer(ignore_item(store.state(), *id, *ignore));
}

void run_disk_space(StateStore& store, Invocation& call) {
  call.reply.answer(disk_space(store.state()));
}

// The call is moved into the long task, which answers it later.
void run_start_scan(StateStore& store, Invocation& call) {
  start_scan(store, std::move(call));
}

void run_clean_items(StateStore& store, Invocation& call) {
  clean_items(store, std::move(call));
}

struct CommandEntry {
  std::string_view name;
  void (*run)(StateStore&, Invocation&);
};

constexpr std::array<CommandEntry, 7> kCommands{{
    {"get_state", run_get_state},
    {"save_settings", run_save_settings},
    {"start_scan", run_start_scan},
    {"cancel", run_cancel},
    {"clean_items", run_clean_items},
    {"ignore_item", run_ignore_item},
    {"disk_space", run_disk_space},
}};

}  // namespace

bool command_dispatch(StateStore& store, Invocation& call) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == call.command) {
      entry.run(store, call);
      return true;
    }
  }
  return false;
}

}  // namespace vantrel
