/*
 * Runs the scan and clean-up commands in hops on the runtime. A worker decodes the arguments and
 * opens the progress channel, run_body moves the body to the blocking pool, and the result is
 * written and answered from a worker again. Each body must first win AppState::busy through an
 * atomic exchange; a loser is refused with kBusyText and releases only its own channel. The winner
 * holds a RunOwner until it returns. settings_lock and scan_lock are held only to copy or update,
 * and neither is held while run_scan or remove_items runs.
 */
#include "tasks.hpp"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "lib/config.hpp"
#include "lib/paths.hpp"
#include "lib/records_json.hpp"
#include "removal/remove.hpp"
#include "scan/scan.hpp"

namespace vantrel {

namespace {

// Held by the task that won `busy`: clears it, then releases the channel,
// on every way out.
class RunOwner {
 public:
  // Keeps references, so it must not outlive the state or the channel.
  RunOwner(AppState& state, ProgressChannel& channel)
      : state_(state), channel_(channel) {}
  ~RunOwner() {
    // Cleared before the release, so by the time the end marker is posted a new task can already
    // win busy.
    state_.busy.store(false, std::memory_order_release);
    channel_.release();
  }
  RunOwner(const RunOwner&) = delete;
  RunOwner& operator=(const RunOwner&) = delete;

 private:
  AppState& state_;
  ProgressChannel& channel_;
};

// True when this task now owns the run. A refused task touches nothing but
// its own channel.
bool win_busy(AppState& state, ProgressChannel& channel) {
  // The exchange returns the previous value, so true means another task owns the run. cancel_flag
  // is left alone, so a cancel aimed at the running task still stands.
  if (state.busy.exchange(true, std::memory_order_acq_rel)) {
    channel.release();
    return false;
  }
  // Only the winner resets the flag, so a cancel sent before any task started is lost.
  state.cancel_flag->store(false, std::memory_order_release);
  return true;
}

// Runs `body` on the blocking pool; when it ends, writes its result with
// `write` and answers the call from a worker. Nothing waits in between.
template <class T, class Body, class Write>
void run_body(StateStore& store, Reply reply, Body body, Write write) {
  // Captures the store by reference, so the store must outlive every job; the body and its reply
  // move into the closure.
  store.runtime().spawn_blocking([&store, reply = std::move(reply),
                                  body = std::move(body), write]() mutable {
    Result<T> result = body();
    // The reply travels through both closures. If the runtime drops either job unrun, the Reply's
    // destructor rejects with kAbandonedText.
    store.runtime().spawn([reply = std::move(reply), result = std::move(result),
                           write]() mutable {
      // A body failure, such as kBusyText, is rejected as it is, without calling `write`.
      if (!result.ok()) return reply.reject(result.message());
      // `write` gives a Result<std::string>, so a failed write rejects with its message.
      reply.answer(write(result.value()));
    });
  });
}

}  // namespace

void scan_progress_sink(ProgressChannel& channel,
                        const ScanProgress& progress) {
  // A progress message that fails to write is skipped, and a refused send is ignored.
  Result<std::string> json = write_scan_progress_json(progress);
  if (json.ok()) channel.send(*json);
}

void clean_progress_sink(ProgressChannel& channel, uint64_t done,
                         uint64_t total, const std::string& current) {
  Result<std::string> json =
      write_clean_progress_json(CleanProgress{done, total, current});
  if (json.ok()) channel.send(*json);
}

Result<Scan> scan_task(AppState& state, ProgressChannel& channel) {
  // Refused before a RunOwner exists, so a refused task never clears the running task's busy.
  if (!win_busy(state, channel)) return Error{std::string(kBusyText)};
  RunOwner owner(state, channel);

  std::vector<Path> roots;
  std::vector<std::string> ignored;
  {
    // Copied under the lock so the walk below runs without settings_lock.
    std::lock_guard<std::mutex> guard(state.settings_lock);
    roots = state.settings.roots;
    ignored = state.settings.ignored;
  }
  // The cancel flag is read by reference, so a cancel sent during the walk reaches it.
  Scan scan = run_scan(state.env_paths, roots, ignored, *state.cancel_flag,
                       [&channel](const ScanProgress& progress) {
                         scan_progress_sink(channel, progress);
                       });
  // A cancelled scan leaves both the stored scan and last_scan.json as they were.
  if (!scan.cancelled) {
    std::lock_guard<std::mutex> guard(state.scan_lock);
    (void)write_last_scan(scan);  // the scan is stored even when this fails
    state.scan = scan;
  }
  return scan;
}

Result<CleanResult> clean_task(AppState& state,
                               const std::vector<std::string>& ids,
                               DeleteMode mode, ProgressChannel& channel) {
  if (!win_busy(state, channel)) return Error{std::string(kBusyText)};
  RunOwner owner(state, channel);

  std::vector<Item> items;
  {
    std::lock_guard<std::mutex> guard(state.scan_lock);
    // RunOwner still clears busy, and the channel ends with index 0.
    if (!state.scan) return Error{std::string(kScanFirstText)};
    // Built once per call, so a long id list against a large scan does not
    // hold the lock (and the window's get_state) for long.
    const std::vector<Item>& scanned = state.scan->items;
    // Keys are views of the scan's own ids, so the map is only used under scan_lock. try_emplace
    // keeps the first index when the scan repeats an id.
    std::unordered_map<std::string_view, size_t> first_by_id;
    first_by_id.reserve(scanned.size());
    for (size_t i = 0; i < scanned.size(); ++i) {
      first_by_id.try_emplace(scanned[i].id, i);
    }
    // Items follow the request's order: ids {c, a, b} give items c, a, b.
    for (const std::string& id : ids) {
      auto found = first_by_id.find(id);
      // Unknown ids are skipped here, which leaves `items` shorter than `ids`.
      if (found != first_by_id.end()) items.push_back(scanned[found->second]);
    }
  }
  std::vector<Path> stored_roots;
  {
    std::lock_guard<std::mutex> guard(state.settings_lock);
    stored_roots = state.settings.roots;
  }
  // Resolved outside the lock: realpath may block on a slow volume, and the
  // main thread needs the settings lock for every get_state.
  std::vector<Path> roots;
  for (const Path& root : stored_roots) {
    // A root that cannot be resolved is left out of the roots.
    if (std::optional<Path> canonical = canonical_path(root)) {
      roots.push_back(std::move(*canonical));
    }
  }
  // Any unknown id refuses the whole request before anything is removed. For example, {folder,
  // "gone"} gives 1 < 2.
  if (items.size() < ids.size()) return Error{std::string(kItemsGoneText)};

  CleanResult result = remove_items(
      items, state.env_paths, roots, mode, *state.cancel_flag,
      [&channel](uint64_t done, uint64_t total, const std::string& current) {
        clean_progress_sink(channel, done, total, current);
      });

  // Only items removed successfully are pruned, so failed and unreached items stay in the scan.
  std::unordered_set<std::string> removed;
  for (const CleanOutcome& outcome : result.outcomes) {
    if (outcome.ok) removed.insert(outcome.id);
  }
  std::lock_guard<std::mutex> guard(state.scan_lock);
  // Checked again, because the lock was released between the match and here.
  if (state.scan) {
    std::erase_if(state.scan->items,
                  [&](const Item& item) { return removed.contains(item.id); });
    (void)write_last_scan(*state.scan);  // a failed write is dropped
  }
  return result;
}

void start_scan(StateStore& store, Invocation call) {
  // The call moves into the job, and the caller returns at once.
  store.runtime().spawn([&store, call = std::move(call)]() mutable {
    Result<std::shared_ptr<ProgressChannel>> channel =
        channel_arg(call, "onProgress");
    // Rejected before any channel exists, so the page's callback gets nothing and busy is
    // untouched.
    if (!channel.ok()) return call.reply.reject(channel.message());
    run_body<Scan>(
        store, std::move(call.reply),
        [&store, channel = *channel] {
          return scan_task(store.state(), *channel);
        },
        [](const Scan& scan) { return write_scan_json(scan); });
  });
}

void clean_items(StateStore& store, Invocation call) {
  store.runtime().spawn([&store, call = std::move(call)]() mutable {
    // Arguments are read in the order ids, mode, onProgress, and the first failure answers the
    // call. The channel is opened only once every other argument is valid.
    Result<std::vector<std::string>> ids =
        read_arg<std::vector<std::string>>(call, "ids", read_text_list_value);
    if (!ids.ok()) return call.reply.reject(ids.message());
    Result<DeleteMode> mode = read_arg<DeleteMode>(
        call, "mode",
        [](const nlohmann::json& value) { return read_delete_mode(value); });
    if (!mode.ok()) return call.reply.reject(mode.message());
    Result<std::shared_ptr<ProgressChannel>> channel =
        channel_arg(call, "onProgress");
    if (!channel.ok()) return call.reply.reject(channel.message());
    run_body<CleanResult>(
        store, std::move(call.reply),
        [&store, ids = std::move(ids.value()), mode = *mode,
         channel = *channel] {
          return clean_task(store.state(), ids, mode, *channel);
        },
        [](const CleanResult& result) {
          return write_clean_result_json(result);
        });
  });
}

}  // namespace vantrel
