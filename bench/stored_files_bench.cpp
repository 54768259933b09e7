// The start with the largest stored files the program accepts: writes a
// settings.json and a last_scan.json of the given sizes (by default as
// large as their limits allow) into a fresh configuration folder, then
// times the native start (loading both files and the paths, as start-up
// does) and the get_state answer the page receives, median of 5, and prints
// the peak memory. A file one byte over its limit is timed too.
//
//   stored_files_bench [SETTINGS_BYTES [SCAN_BYTES]]
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_state.hpp"
#include "commands.hpp"
#include "lib/config.hpp"
#include "lib/records_json.hpp"
#include "startup.hpp"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double median_ms(F&& run) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    run();
    times.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string hidden_id(const std::string& home, size_t i) {
  return home + "/code/project-" + std::to_string(1000000 + i) +
         "/node_modules/some-package/dist";
}

// Settings whose JSON is as close to `bytes` as whole ids allow.
vantrel::Settings settings_of(size_t bytes, const std::string& home) {
  vantrel::Settings settings = vantrel::default_settings();
  settings.onboarded = true;
  size_t size = vantrel::write_settings_json(settings)->size();
  for (size_t i = 0;; ++i) {
    std::string id = hidden_id(home, i);
    if (size + id.size() + 3 > bytes) break;
    size += id.size() + 3;
    settings.ignored.push_back(std::move(id));
  }
  return settings;
}

vantrel::Item item_of(const std::string& home, size_t i) {
  vantrel::Item item;
  item.id = home + "/code/p" + std::to_string(i) + "/node_modules";
  item.group = vantrel::Group::kProjects;
  item.kind = "node_modules";
  item.title = "project-" + std::to_string(i);
  item.subtitle = "Node.js dependencies";
  item.path = item.id;
  item.bytes = 50'000'000 + (i % 50) * 10'000'000;
  item.files = 1000 + i;
  item.last_used = 1'780'000'000 - static_cast<int64_t>(i % 400) * 86'400;
  item.safety = vantrel::Safety::kRebuild;
  item.restore = "Run npm install.";
  item.action = vantrel::Remove{{item.path}};
  return item;
}

// A scan whose JSON is at most `bytes`, items of about 400 bytes each.
vantrel::Scan scan_of(size_t bytes, const std::string& home) {
  vantrel::Scan scan;
  scan.started_at = 1'780'000'000;
  scan.finished_at = scan.started_at + 10;
  scan.roots = {home};
  const size_t empty = vantrel::write_scan_json(scan)->size();
  vantrel::Scan one;
  one.items.push_back(item_of(home, 9'999'999));  // the longest numbers
  const size_t per_item = vantrel::write_scan_json(one)->size() -
                          vantrel::write_scan_json(vantrel::Scan{})->size() + 1;
  const size_t count = bytes > empty ? (bytes - empty) / (per_item + 8) : 0;
  for (size_t i = 0; i < count; ++i) scan.items.push_back(item_of(home, i));
  return scan;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

long peak_mb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t settings_bytes =
      argc > 1 ? std::stoull(argv[1]) : vantrel::kSettingsFileLimit;
  const size_t scan_bytes =
      argc > 2 ? std::stoull(argv[2]) : vantrel::kLastScanFileLimit;

  char folder[] = "/var/tmp/vantrel-stored-bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::filesystem::path dir = folder;
  setenv("VANTREL_CONFIG_DIR", folder, 1);
  const std::string home = dir / "home";
  setenv("HOME", home.c_str(), 1);
  std::filesystem::create_directories(home);

  const std::string settings =
      *vantrel::write_settings_json(settings_of(settings_bytes, home));
  const std::string scan = *vantrel::write_scan_json(scan_of(scan_bytes, home));
  write_text(dir / "settings.json", settings);
  write_text(dir / "last_scan.json", scan);

  // Reading alone, whatever the limits: how the cost grows with the size.
  const double read_settings_ms =
      median_ms([&] { (void)vantrel::read_settings(settings); });
  const double read_scan_ms =
      median_ms([&] { (void)vantrel::read_scan(scan); });

  std::unique_ptr<vantrel::AppState> state;
  const double start_ms = median_ms([&] { state = vantrel::load_app_state(); });
  size_t answer_bytes = 0;
  const double answer_ms =
      median_ms([&] { answer_bytes = vantrel::get_state(*state)->size(); });
  std::printf(
      "settings.json %zu bytes (%zu hidden ids), last_scan.json %zu bytes "
      "(%zu items)\n",
      settings.size(), state->settings.ignored.size(), scan.size(),
      state->scan ? state->scan->items.size() : 0);
  std::printf("  reading settings.json alone:             %8.1f ms\n",
              read_settings_ms);
  std::printf("  reading last_scan.json alone:            %8.1f ms\n",
              read_scan_ms);
  std::printf("  native start (both files and the paths): %8.1f ms%s\n",
              start_ms, state->warning ? " (a file was refused)" : "");
  std::printf("  get_state answer, %zu bytes:            %8.1f ms\n",
              answer_bytes, answer_ms);
  std::printf("  peak memory:                             %8ld MB\n",
              peak_mb());

  // One byte over each limit: refused without being read.
  write_text(dir / "settings.json",
             std::string(vantrel::kSettingsFileLimit + 1, ' '));
  write_text(dir / "last_scan.json",
             std::string(vantrel::kLastScanFileLimit + 1, ' '));
  const double over_ms = median_ms([&] {
    state = vantrel::load_app_state();
    std::filesystem::rename(dir / "settings.damaged.json",
                            dir / "settings.json");
  });
  std::printf(
      "  start with both files a byte over:       %8.1f ms (%s)\n", over_ms,
      state->warning ? "settings reset with the warning" : "no warning");
  std::filesystem::remove_all(dir);
}
