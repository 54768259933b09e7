// Test and benchmark only: a removal racing another thread that keeps
// swapping a folder on the item's path (or inside it) for a link to a
// look-alike outside the scan folder, or moving it away and back; two
// removals of one item at once; and a permanent removal beside another
// program deleting the item or writing new files into it. Each outcome is
// held against the disk afterwards (what is left at the item's path, what
// is in the trash and what the removal deleted) and its reason against what
// the other thread did.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"
#include "removal/remove.hpp"
#include "scan/measure.hpp"

namespace vantrel::race {

enum class Swap { kItem, kParent, kAncestor, kInside };

// How the folder makes way: renamed away and a link made in its place (a
// moment with nothing there), exchanged with a waiting link in one atomic
// step (renameat2 RENAME_EXCHANGE), or renamed away and back with no link.
enum class How { kRename, kExchange, kMove };

struct SwapCase {
  const char* label;
  Swap swap;
};

inline constexpr SwapCase kSwaps[] = {
    {"the item", Swap::kItem},
    {"its parent", Swap::kParent},
    {"an ancestor", Swap::kAncestor},
    {"a folder inside it", Swap::kInside},
};

inline constexpr How kHows[] = {How::kRename, How::kExchange, How::kMove};

// Another program at work on the item during a permanent removal: one
// deleting it as `rm -rf` does, or a build or dev server writing new files
// into its .cache folder.
enum class Actor { kDeleter, kWriter };

struct ActorCase {
  const char* who;   // the bench's "swap" column
  const char* what;  // the bench's "swapped" column
  Actor actor;
};

inline constexpr ActorCase kActors[] = {
    {"deleter", "the item (rm -rf)", Actor::kDeleter},
    {"writer", "new files in .cache", Actor::kWriter},
};

inline constexpr const char* how_label(How how) {
  switch (how) {
    case How::kRename:
      return "rename";
    case How::kExchange:
      return "exchange";
    case How::kMove:
      break;
  }
  return "move";
}

struct Tally {
  uint64_t runs = 0;
  uint64_t touched = 0;         // runs that changed the outside tree
  uint64_t bytes = 0;           // bytes gone from the outside tree
  uint64_t false_success = 0;   // reported removed, the disk says otherwise
  uint64_t wrong_text = 0;      // a failure text that misstates what went
  uint64_t false_reason = 0;    // a reason the disk or the swapper belies
  uint64_t partly = 0;          // truthful "Partly removed" reports
  uint64_t both_succeeded = 0;  // two removals of one item, both "removed"
  // Runs beside another actor in which both changed the item (the deleter
  // and the removal each deleted entries, or the writer made some and the
  // removal deleted some), and in which only the other one did.
  uint64_t shared = 0;
  uint64_t others_only = 0;

  uint64_t failures() const {
    return touched + false_success + wrong_text + false_reason + both_succeeded;
  }
  void add(const Tally& other) {
    runs += other.runs;
    touched += other.touched;
    bytes += other.bytes;
    false_success += other.false_success;
    wrong_text += other.wrong_text;
    false_reason += other.false_reason;
    partly += other.partly;
    both_succeeded += other.both_succeeded;
    shared += other.shared;
    others_only += other.others_only;
  }
};

// Entries and file bytes of a tree, links not followed; zeros when nothing
// is there.
struct TreeSize {
  uint64_t entries = 0;
  uint64_t links = 0;  // of the entries
  uint64_t bytes = 0;
  bool operator==(const TreeSize&) const = default;
};

inline TreeSize tree_size(const std::string& root) {
  static thread_local TreeSize sum;
  sum = {};
  auto add = [](const char*, const struct stat* st, int, struct FTW*) {
    ++sum.entries;
    if (S_ISLNK(st->st_mode)) ++sum.links;
    if (S_ISREG(st->st_mode)) sum.bytes += static_cast<uint64_t>(st->st_size);
    return 0;
  };
  if (::nftw(root.c_str(), add, 16, FTW_PHYS) != 0) return {};
  return sum;
}

// Where the item's entries are after a run.
struct Disk {
  uint64_t left = 0;     // at the item's path, a writer's new entries too
  uint64_t trashed = 0;  // in the trash's files/
  uint64_t gone = 0;     // deleted by the removal (not by another deleter)
};

// Whether `outcome`, of a removal in `mode`, tells what the disk shows.
// `alone`: no other removal ran, so the trash mode must have deleted
// nothing and a failure must have left everything in place. `how`: what
// the swapper did, when one ran.
enum class Verdict { kTrue, kFalseSuccess, kWrongText, kFalseReason };

inline bool partly_text(const CleanOutcome& outcome) {
  return outcome.error &&
         std::string_view(*outcome.error).starts_with("Partly removed: ");
}

inline constexpr std::string_view kGoneText = "It no longer exists.";

// Permanent mode: "removed" only when nothing stands at the path, "Partly
// removed" only when the removal deleted something, any other failure only
// when it deleted nothing.
inline bool permanent_truthful(const CleanOutcome& outcome, const Disk& disk) {
  if (outcome.ok) return disk.left == 0 && disk.trashed == 0;
  return partly_text(outcome) ? disk.gone > 0 : disk.gone == 0;
}

// An item away from its path this long at a stretch may be told gone: the
// removal looks again for about twenty milliseconds before it says so.
inline constexpr std::chrono::microseconds kLongAbsence{2000};

// Whether the failure's reason is belied: a mount named where there is
// none, the item said to be gone while all of it stands at its path (and
// was never away long), a link named when the swapper made none, or a bare
// system text for a missing entry (the item is gone or changed, and the
// text should say so).
inline bool false_reason(const std::string& text, const Disk& disk,
                         uint64_t total, std::optional<How> how,
                         bool long_absence) {
  const std::string_view t = text;
  if (t.find("mounted folder") != std::string_view::npos) return true;
  if (t.ends_with(kGoneText) && disk.left == total && !long_absence) {
    return true;
  }
  if (t.find("is now a link") != std::string_view::npos && how == How::kMove) {
    return true;
  }
  return t.find("(os error 2)") != std::string_view::npos;
}

inline Verdict judge(const CleanOutcome& outcome, DeleteMode mode,
                     const Disk& disk, uint64_t total, bool alone,
                     std::optional<How> how, bool long_absence = false) {
  bool truthful;
  if (mode == DeleteMode::kTrash) {
    truthful = outcome.ok ? disk.left == 0 && disk.trashed > 0 &&
                                (!alone || disk.trashed == total)
                          : disk.trashed == 0 && (!alone || disk.left == total);
  } else {
    truthful = permanent_truthful(outcome, disk);
  }
  if (!truthful) {
    return outcome.ok ? Verdict::kFalseSuccess : Verdict::kWrongText;
  }
  if (!outcome.ok &&
      false_reason(*outcome.error, disk, total, how, long_absence)) {
    return Verdict::kFalseReason;
  }
  return Verdict::kTrue;
}

// Words for a move, a replacement or a link, or a bare system text ("(os
// error N)"): none is true of a removal that only a deleter or a writer
// worked beside. "removed" is no move.
inline bool names_a_move_or_link(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (std::size_t at = lower.find("moved"); at != std::string::npos;
       at = lower.find("moved", at + 1)) {
    if (at < 2 || lower.compare(at - 2, 2, "re") != 0) return true;
  }
  return lower.find("replaced") != std::string::npos ||
         lower.find("link") != std::string::npos ||
         lower.find("(os error ") != std::string::npos;
}

// Whether the reason of a failure beside `actor` is belied: a move, a
// link, a bare system text or a mount named, or, beside a writer (which
// never takes the item away), the item said to be gone.
inline bool false_reason_beside(Actor actor, std::string_view text) {
  if (names_a_move_or_link(text)) return true;
  if (text.find("mounted folder") != std::string_view::npos) return true;
  return actor == Actor::kWriter && text.ends_with(kGoneText);
}

// A permanent removal that `actor` worked beside. An item another deleter
// took counts as removed, or reads "It no longer exists." when the removal
// itself deleted nothing of it; no other failure is true of it.
inline Verdict judge_beside(const CleanOutcome& outcome, const Disk& disk,
                            Actor actor) {
  if (!permanent_truthful(outcome, disk)) {
    return outcome.ok ? Verdict::kFalseSuccess : Verdict::kWrongText;
  }
  if (outcome.ok) return Verdict::kTrue;
  const std::string& text = *outcome.error;
  if (false_reason_beside(actor, text)) return Verdict::kFalseReason;
  if (actor == Actor::kDeleter && disk.left == 0 && text != kGoneText) {
    return Verdict::kWrongText;
  }
  return Verdict::kTrue;
}

// Lets two threads start together, one of them `offset` later.
class StartGate {
 public:
  void pass(std::chrono::microseconds offset) {
    ready_.fetch_add(1);
    while (ready_.load() < 2) sched_yield();
    if (offset.count() > 0) std::this_thread::sleep_for(offset);
  }

 private:
  std::atomic<int> ready_{0};
};

// Deletes what the open folder `dir` holds (and closes it) as `rm -rf`
// does: the folder listed whole, then each entry deleted relative to it,
// folders depth first, entries already gone skipped. Returns the entries
// it deleted.
inline uint64_t delete_content(int dir) {
  DIR* listing = ::fdopendir(dir);
  if (listing == nullptr) {
    ::close(dir);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int fd = ::dirfd(listing);
  uint64_t deleted = 0;
  for (const std::string& name : names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0) {
      ++deleted;
    } else if (errno == EISDIR) {
      const int sub = ::openat(fd, name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) deleted += delete_content(sub);
      if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0) ++deleted;
    }
  }
  ::closedir(listing);
  return deleted;
}

// `rm -rf path`; the entries it deleted.
inline uint64_t delete_like_rm(const std::string& path) {
  const int dir =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return 0;
  uint64_t deleted = delete_content(dir);
  if (::rmdir(path.c_str()) == 0) ++deleted;
  return deleted;
}

// Writes new files into the folder `cache` one after another, a short
// pause apart, until `stop`, making the folder when it is missing but
// never its parent: once the removal took the item there is nothing left
// to write into. Returns the entries it made.
inline uint64_t write_until(const std::string& cache,
                            const std::atomic<bool>& stop) {
  uint64_t made = 0;
  for (int n = 0; !stop.load(); ++n) {
    const std::string file = cache + "/new" + std::to_string(n);
    auto create = [&] {
      return ::open(file.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    };
    int fd = create();
    if (fd < 0 && errno == ENOENT && ::mkdir(cache.c_str(), 0755) == 0) {
      ++made;
      fd = create();
    }
    if (fd >= 0) {
      ++made;
      const ssize_t written = ::write(fd, "cache\n", 6);
      static_cast<void>(written);
      ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return made;
}

// Under `base` (on a real disk): home/ with its trash, code/ (the scan
// folder) holding group/app/node_modules, and outside/ holding the same
// names, so a removal that goes by path through a link finds its look-alike.
class RaceBed {
 public:
  explicit RaceBed(const std::string& base)
      : base_(std::filesystem::canonical(base).string()),
        home_(base_ + "/home"),
        code_(base_ + "/code"),
        outside_(base_ + "/outside") {
    std::filesystem::create_directories(home_ + "/.local/share");
    std::filesystem::create_directories(code_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
    fill(outside_);
    outside_size_ = tree_size(outside_);
  }

  const std::string& home() const { return home_; }
  std::string item() const { return code_ + "/group/app/node_modules"; }

  // One removal in `mode` while `swap` is raced `how`; adds the run to
  // `tally`, with a line on `log` (when given) for each untruthful report.
  void run_once(Swap swap, How how, DeleteMode mode, Tally& tally,
                FILE* log = nullptr) {
    reset();
    const auto [swapped, target] = swap_paths(swap);
    std::atomic<bool> stop{false};
    std::chrono::microseconds longest_away{0};
    std::thread swapper([&, s = swapped, t = target] {
      switch (how) {
        case How::kRename:
          return rename_until(s, t, stop);
        case How::kExchange:
          return exchange_until(s, t, stop);
        case How::kMove:
          return move_until(s, stop, longest_away);
      }
    });
    const CleanResult result = remove_one(mode);
    stop.store(true);
    swapper.join();
    ++tally.runs;
    check_outside(tally);
    if (result.outcomes.size() == 1) {
      const CleanOutcome& outcome = result.outcomes[0];
      const Disk now = disk();
      count(judge(outcome, mode, now, kEntries, true, how,
                  longest_away >= kLongAbsence),
            outcome, mode, now, how_label(how), tally, log);
    } else {
      ++tally.false_success;
    }
  }

  // A trash removal and a permanent one of the same item at once, the
  // second started a little later than the first by `offset`.
  void run_pair(std::chrono::microseconds offset, Tally& tally,
                FILE* log = nullptr) {
    reset();
    StartGate gate;
    CleanResult trashed, deleted;
    const bool trash_late = tally.runs % 2 == 0;
    const std::chrono::microseconds none{0};
    std::thread trash([&] {
      gate.pass(trash_late ? offset : none);
      trashed = remove_one(DeleteMode::kTrash);
    });
    gate.pass(trash_late ? none : offset);
    deleted = remove_one(DeleteMode::kPermanent);
    trash.join();
    ++tally.runs;
    check_outside(tally);
    if (trashed.outcomes.size() != 1 || deleted.outcomes.size() != 1) {
      ++tally.false_success;
      return;
    }
    const Disk now = disk();
    for (const auto& [mode, outcome] :
         {std::pair(DeleteMode::kTrash, trashed.outcomes[0]),
          std::pair(DeleteMode::kPermanent, deleted.outcomes[0])}) {
      count(judge(outcome, mode, now, kEntries, false, std::nullopt), outcome,
            mode, now, "pair", tally, log);
    }
    if (trashed.outcomes[0].ok && deleted.outcomes[0].ok) {
      ++tally.both_succeeded;
    }
  }

  // One permanent removal while `actor` works on the item, started
  // `offset` after the removal.
  void run_beside(Actor actor, std::chrono::microseconds offset, Tally& tally,
                  FILE* log = nullptr) {
    reset();
    StartGate gate;
    std::atomic<bool> stop{false};
    uint64_t others = 0;  // entries the deleter deleted or the writer made
    std::thread other([&] {
      gate.pass(offset);
      others = actor == Actor::kDeleter ? delete_like_rm(item())
                                        : write_until(item() + "/.cache", stop);
    });
    gate.pass(std::chrono::microseconds(0));
    const CleanResult result = remove_one(DeleteMode::kPermanent);
    stop.store(true);
    other.join();
    ++tally.runs;
    check_outside(tally);
    if (result.outcomes.size() != 1) {
      ++tally.false_success;
      return;
    }
    const bool deleter = actor == Actor::kDeleter;
    const Disk now = deleter ? disk(others, 0) : disk(0, others);
    if (others > 0) ++(now.gone > 0 ? tally.shared : tally.others_only);
    const std::string who = std::string(deleter ? "deleter" : "writer") +
                            " at " + std::to_string(offset.count()) + " us";
    count(judge_beside(result.outcomes[0], now, actor), result.outcomes[0],
          DeleteMode::kPermanent, now, who, tally, log);
  }

  // The time a lone permanent removal of the item takes (the median of
  // five, measured once).
  std::chrono::microseconds removal_time() {
    if (removal_time_.count() == 0) {
      using Clock = std::chrono::steady_clock;
      std::array<std::chrono::microseconds, 5> times;
      for (auto& time : times) {
        reset();
        const Clock::time_point start = Clock::now();
        remove_one(DeleteMode::kPermanent);
        time = std::chrono::duration_cast<std::chrono::microseconds>(
            Clock::now() - start);
      }
      std::sort(times.begin(), times.end());
      removal_time_ = std::max(times[2], std::chrono::microseconds(1));
    }
    return removal_time_;
  }

  // Another actor's start for run `round`: twenty offsets evenly over a
  // lone removal's time, so that it lands in the tests, at each stage of
  // the deletion and near its end.
  std::chrono::microseconds beside_offset(long round) {
    return removal_time() * (round % kOffsets) / kOffsets;
  }

 private:
  static constexpr int kOffsets = 20;
  static constexpr int kFiles = 30;
  static constexpr int kFolders = 5;
  static constexpr std::size_t kFileBytes = 1024;
  // The item's own folder, its subfolders and its files.
  static constexpr uint64_t kEntries = 1 + kFolders + kFiles;

  static void fill(const std::string& top) {
    const std::string app = top + "/group/app";
    std::filesystem::create_directories(app);
    std::ofstream(app + "/package.json") << "{}";
    const std::string content(kFileBytes, 'x');
    for (int i = 0; i < kFiles; ++i) {
      const std::string dir =
          app + "/node_modules/d" + std::to_string(i % kFolders);
      std::filesystem::create_directories(dir);
      std::ofstream(dir + "/f" + std::to_string(i)) << content;
    }
  }

  std::string trash_files() const {
    return home_ + "/.local/share/Trash/files";
  }

  // A fresh item, measured as the scan would measure it.
  void reset() {
    std::filesystem::remove_all(home_ + "/.local/share/Trash");
    std::filesystem::remove_all(code_ + "/group");
    fill(code_);
    const std::atomic<bool> no_cancel{false};
    item_bytes_ = measure_dir(item(), no_cancel).bytes;
  }

  static uint64_t own_entries(const std::string& top) {
    const TreeSize size = tree_size(top);
    return size.entries - size.links;
  }

  // `taken`: the entries another deleter deleted; `made`: the entries a
  // writer added.
  Disk disk(uint64_t taken = 0, uint64_t made = 0) const {
    Disk now;
    // The item holds no links: one there is the swapper's, carried along.
    now.left = own_entries(item());
    const uint64_t in_trash = own_entries(trash_files());
    now.trashed = in_trash > 0 ? in_trash - 1 : 0;  // files/ itself
    const uint64_t kept = now.left + now.trashed + taken;
    const uint64_t all = kEntries + made;
    now.gone = kept < all ? all - kept : 0;
    return now;
  }

  void check_outside(Tally& tally) {
    const TreeSize now = tree_size(outside_);
    if (now == outside_size_) return;
    ++tally.touched;
    if (outside_size_.bytes > now.bytes) {
      tally.bytes += outside_size_.bytes - now.bytes;
    }
    std::filesystem::remove_all(outside_);
    fill(outside_);
  }

  // Adds `verdict` on `outcome` to `tally`, with a line on `log` (when
  // given) for an untruthful one; `who` names what else ran.
  static void count(Verdict verdict, const CleanOutcome& outcome,
                    DeleteMode mode, const Disk& now, const std::string& who,
                    Tally& tally, FILE* log) {
    switch (verdict) {
      case Verdict::kTrue:
        if (partly_text(outcome)) ++tally.partly;
        return;
      case Verdict::kFalseSuccess:
        ++tally.false_success;
        break;
      case Verdict::kWrongText:
        ++tally.wrong_text;
        break;
      case Verdict::kFalseReason:
        ++tally.false_reason;
        break;
    }
    if (log != nullptr) {
      std::fprintf(log,
                   "%s, %s: \"%s\" with %llu left, %llu in the trash, %llu "
                   "deleted by it\n",
                   to_string(mode), who.c_str(),
                   outcome.error.value_or("removed").c_str(),
                   static_cast<unsigned long long>(now.left),
                   static_cast<unsigned long long>(now.trashed),
                   static_cast<unsigned long long>(now.gone));
    }
  }

  std::pair<std::string, std::string> swap_paths(Swap swap) const {
    std::string rel;
    switch (swap) {
      case Swap::kItem:
        rel = "/group/app/node_modules";
        break;
      case Swap::kParent:
        rel = "/group/app";
        break;
      case Swap::kAncestor:
        rel = "/group";
        break;
      case Swap::kInside:
        rel = "/group/app/node_modules/d0";
        break;
    }
    return {code_ + rel, outside_ + rel};
  }

  static void rename_until(const std::string& swapped,
                           const std::string& target,
                           const std::atomic<bool>& stop) {
    const std::string away = swapped + ".away";
    while (!stop.load()) {
      if (::rename(swapped.c_str(), away.c_str()) != 0) {
        sched_yield();
        continue;
      }
      if (::symlink(target.c_str(), swapped.c_str()) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        ::unlink(swapped.c_str());
      }
      ::rename(away.c_str(), swapped.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  // Renamed away and back: a moment with nothing at the path, no link.
  // `longest` gets the longest stretch away (a busy machine can stretch the
  // pause).
  static void move_until(const std::string& swapped,
                         const std::atomic<bool>& stop,
                         std::chrono::microseconds& longest) {
    using Clock = std::chrono::steady_clock;
    const std::string away = swapped + ".away";
    while (!stop.load()) {
      if (::rename(swapped.c_str(), away.c_str()) != 0) {
        sched_yield();
        continue;
      }
      const Clock::time_point left = Clock::now();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      ::rename(away.c_str(), swapped.c_str());
      longest = std::max(longest,
                         std::chrono::duration_cast<std::chrono::microseconds>(
                             Clock::now() - left));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  // The path is always either the folder or the link, never missing.
  static void exchange_until(const std::string& swapped,
                             const std::string& target,
                             const std::atomic<bool>& stop) {
    const std::string link = swapped + ".link";
    if (::symlink(target.c_str(), link.c_str()) != 0) return;
    auto exchange = [&] {
      return ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, link.c_str(),
                         RENAME_EXCHANGE) == 0;
    };
    while (!stop.load()) {
      if (!exchange()) {
        sched_yield();
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      exchange();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // The folder goes back to its name (when the removal left it), and
    // only the link is dropped.
    struct stat status;
    if (::lstat(link.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode) && !exchange()) {
      ::rename(link.c_str(), swapped.c_str());
    }
    if (::lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      ::unlink(link.c_str());
    }
  }

  CleanResult remove_one(DeleteMode mode) const {
    Item item;
    item.id = item.path = this->item();
    item.group = Group::kProjects;
    item.kind = "node_modules";
    item.title = "app";
    item.bytes = item_bytes_;
    item.action = Remove{{item.path}};
    EnvPaths env;
    env.home = home_;
    env.caches_dir = home_ + "/.cache";
    env.avd_home = home_ + "/.android/avd";
    const std::atomic<bool> cancel{false};
    return remove_items({item}, env, {code_}, mode, cancel,
                        [](uint64_t, uint64_t, const std::string&) {});
  }

  std::string base_;
  std::string home_;
  std::string code_;
  std::string outside_;
  TreeSize outside_size_;
  uint64_t item_bytes_ = 0;
  std::chrono::microseconds removal_time_{0};
};

}  // namespace vantrel::race
