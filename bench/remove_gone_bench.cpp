// What a clean-up costs over items that are gone since the scan, against
// one over items still there: ITEMS project folders, each with a
// package.json and a node_modules, removed permanently in one remove_items
// call; median, fastest and slowest of ROUNDS.
//
//   remove_gone_bench [ITEMS [ROUNDS]]    default 2000 items, 5 rounds
//
// Three cases, each in a scan folder of its own under /var/tmp:
//   gone just now      every node_modules deleted right before the call, so
//                      each project folder changed a moment ago
//   present, small     every node_modules there, holding two files of 1 KiB
//   gone over a minute deleted before the other cases ran; the call waits
//                      until no project folder has changed for 61 s (a
//                      folder's change time cannot be set back, so the
//                      bench lets it age), and a refused item changes
//                      nothing, so every round meets the same quiet folders
// Every outcome is checked: "It no longer exists." for the gone ones,
// removed for the present ones; a round with another outcome fails the run.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"
#include "removal/remove.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vantrel::Item;
using vantrel::Path;

constexpr char kGone[] = "It no longer exists.";

std::string project(const Path& root, int i) {
  return root + "/p" + std::to_string(i);
}

// ITEMS projects under `root`, each with a small node_modules.
void make_projects(const Path& root, int items) {
  const std::string content(1024, 'x');
  for (int i = 0; i < items; ++i) {
    const std::string dir = project(root, i);
    fs::create_directories(dir + "/node_modules/lib");
    std::ofstream(dir + "/package.json") << "{}";
    std::ofstream(dir + "/node_modules/index.js") << content;
    std::ofstream(dir + "/node_modules/lib/main.js") << content;
  }
}

void delete_items(const Path& root, int items) {
  for (int i = 0; i < items; ++i)
    fs::remove_all(project(root, i) + "/node_modules");
}

std::vector<Item> items_of(const Path& root, int items) {
  std::vector<Item> list;
  for (int i = 0; i < items; ++i) {
    Item item;
    item.id = item.path = project(root, i) + "/node_modules";
    item.group = vantrel::Group::kProjects;
    item.kind = "node_modules";
    item.title = "p" + std::to_string(i);
    item.bytes = 12288;
    item.action = vantrel::Remove{{item.path}};
    list.push_back(std::move(item));
  }
  return list;
}

// One remove_items call over the items of `root`; its seconds, or a
// negative figure when an outcome is not `expected` (nullptr: removed).
double clean_up(const vantrel::EnvPaths& env, const Path& root, int items,
                const char* expected) {
  const std::vector<Item> list = items_of(root, items);
  const std::atomic<bool> cancel{false};
  const Clock::time_point start = Clock::now();
  const vantrel::CleanResult result = vantrel::remove_items(
      list, env, {root}, vantrel::DeleteMode::kPermanent, cancel,
      [](uint64_t, uint64_t, const std::string&) {});
  const double seconds =
      std::chrono::duration<double>(Clock::now() - start).count();
  if (result.outcomes.size() != list.size()) return -1;
  for (const vantrel::CleanOutcome& outcome : result.outcomes) {
    const bool as_expected = expected == nullptr
                                 ? outcome.ok
                                 : !outcome.ok && outcome.error == expected;
    if (!as_expected) {
      std::fprintf(stderr, "%s: %s\n", outcome.id.c_str(),
                   outcome.error.value_or("removed").c_str());
      return -1;
    }
  }
  return seconds;
}

// The latest change time among the project folders of `root`.
std::chrono::system_clock::time_point last_change(const Path& root, int items) {
  std::chrono::system_clock::time_point latest{};
  for (int i = 0; i < items; ++i) {
    struct stat status;
    if (::stat(project(root, i).c_str(), &status) != 0) continue;
    const auto at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_ctim.tv_sec) +
            std::chrono::nanoseconds(status.st_ctim.tv_nsec)));
    latest = std::max(latest, at);
  }
  return latest;
}

// Runs `round` ROUNDS times and prints the median, fastest and slowest;
// false when a round failed.
bool report(const char* label, int items, int rounds,
            const std::function<double()>& round) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const double seconds = round();
    if (seconds < 0) {
      std::printf("%-20s failed\n", label);
      return false;
    }
    times.push_back(seconds);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("%-20s %9.3f %9.3f %9.3f %9.1f\n", label, median, times.front(),
              times.back(), median / items * 1e6);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (items <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: remove_gone_bench [ITEMS [ROUNDS]]\n");
    return 2;
  }
  // On the disk, as the user's projects are, not tmpfs.
  std::string made = "/var/tmp/vantrel-gone-XXXXXX";
  if (::mkdtemp(made.data()) == nullptr) return 1;
  const Path base = fs::canonical(made).string();
  vantrel::EnvPaths env;
  env.home = base + "/home";
  env.caches_dir = env.home + "/.cache";
  env.avd_home = env.home + "/.android/avd";
  fs::create_directories(env.home);
  ::setenv("HOME", env.home.c_str(), 1);
  const Path quiet = base + "/quiet";
  const Path now = base + "/now";
  const Path present = base + "/present";
  make_projects(quiet, items);
  delete_items(quiet, items);

  std::printf("%d items, %d rounds\n%-20s %9s %9s %9s %9s\n", items, rounds,
              "case", "median s", "fastest", "slowest", "us/item");
  bool ok = report("gone just now", items, rounds, [&] {
    make_projects(now, items);
    delete_items(now, items);
    return clean_up(env, now, items, kGone);
  });
  ok = report("present, small", items, rounds,
              [&] {
                make_projects(present, items);
                return clean_up(env, present, items, nullptr);
              }) &&
       ok;
  const auto aged = last_change(quiet, items) + std::chrono::seconds(61);
  std::this_thread::sleep_until(aged);
  ok = report("gone over a minute", items, rounds,
              [&] { return clean_up(env, quiet, items, kGone); }) &&
       ok;
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return ok ? 0 : 1;
}
