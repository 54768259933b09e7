// Test and benchmark only: a removal racing another thread that keeps
// swapping a folder on the item's path (or inside it) for a link to a
// look-alike outside the scan folder. Counts the runs that changed anything
// outside the item.
#pragma once

#include <ftw.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"
#include "scan/remove.hpp"

namespace vantrel::race {

enum class Swap { kItem, kParent, kAncestor, kInside };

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

struct Tally {
  uint64_t runs = 0;
  uint64_t touched = 0;        // runs that changed the outside tree
  uint64_t bytes = 0;          // bytes gone from the outside tree
  uint64_t false_success = 0;  // "removed" while the item stayed in place
};

// Entries and file bytes of a tree, links not followed.
struct TreeSize {
  uint64_t entries = 0;
  uint64_t bytes = 0;
  bool operator==(const TreeSize&) const = default;
};

inline TreeSize tree_size(const std::string& root) {
  static thread_local TreeSize sum;
  sum = {};
  auto add = [](const char*, const struct stat* st, int, struct FTW*) {
    ++sum.entries;
    if (S_ISREG(st->st_mode)) sum.bytes += static_cast<uint64_t>(st->st_size);
    return 0;
  };
  if (::nftw(root.c_str(), add, 16, FTW_PHYS) != 0) return {};
  return sum;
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

  // One removal in `mode` while `swap` is raced; adds the run to `tally`.
  void run_once(Swap swap, DeleteMode mode, Tally& tally) {
    std::filesystem::remove_all(code_ + "/group");
    fill(code_);
    const auto [swapped, target] = swap_paths(swap);
    std::atomic<bool> stop{false};
    std::thread swapper(
        [&, s = swapped, t = target] { swap_until(s, t, stop); });
    const CleanResult result = remove_one(mode);
    stop.store(true);
    swapper.join();
    ++tally.runs;
    const TreeSize now = tree_size(outside_);
    if (!(now == outside_size_)) {
      ++tally.touched;
      if (outside_size_.bytes > now.bytes) {
        tally.bytes += outside_size_.bytes - now.bytes;
      }
      std::filesystem::remove_all(outside_);
      fill(outside_);
    }
    struct stat status;
    const bool ok = result.outcomes.size() == 1 && result.outcomes[0].ok;
    if (ok && ::lstat(item().c_str(), &status) == 0) ++tally.false_success;
    std::filesystem::remove_all(home_ + "/.local/share/Trash");
  }

 private:
  static constexpr int kFiles = 30;
  static constexpr std::size_t kFileBytes = 1024;

  static void fill(const std::string& top) {
    const std::string app = top + "/group/app";
    std::filesystem::create_directories(app);
    std::ofstream(app + "/package.json") << "{}";
    const std::string content(kFileBytes, 'x');
    for (int i = 0; i < kFiles; ++i) {
      const std::string dir = app + "/node_modules/d" + std::to_string(i % 5);
      std::filesystem::create_directories(dir);
      std::ofstream(dir + "/f" + std::to_string(i)) << content;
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

  static void swap_until(const std::string& swapped, const std::string& target,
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

  CleanResult remove_one(DeleteMode mode) const {
    Item item;
    item.id = item.path = this->item();
    item.group = Group::kProjects;
    item.kind = "node_modules";
    item.title = "app";
    item.bytes = kFiles * kFileBytes;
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
};

}  // namespace vantrel::race
