// Runs one scan over the given roots with the process's environment and
// prints the phase times, the totals and the peak memory.
//
//   scan_bench [--json FILE] [--list FILE] ROOT...
//
// --json writes the Scan's JSON; --list writes "path<TAB>bytes<TAB>files"
// for every project item, for comparing against du and find.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/env_paths.hpp"
#include "lib/records_json.hpp"
#include "scan/scan.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Turns a steady-clock span into floating-point seconds for printing.
double secs(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* json_out = nullptr;
  const char* list_out = nullptr;
  std::vector<vantrel::Path> roots;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
      json_out = argv[++i];
    } else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
      list_out = argv[++i];
    } else {
      // Every argument that is not a recognised flag with a value is taken as a scan root.
      roots.emplace_back(argv[i]);
    }
  }

  vantrel::EnvPaths env = vantrel::detect_env_paths();
  std::atomic<bool> cancel{false};

  struct PhaseMark {
    vantrel::ScanPhase phase;
    Clock::time_point at;
  };
  std::vector<PhaseMark> marks;
  vantrel::ScanProgress last;
  auto progress = [&](const vantrel::ScanProgress& p) {
    // A mark is added only when the phase differs from the previous report, so repeated reports
    // keep the phase's first time, and a phase that comes back after another gets a second mark.
    if (marks.empty() || marks.back().phase != p.phase) {
      marks.push_back({p.phase, Clock::now()});
    }
    // Only the latest report is kept; the folders count printed below comes from it.
    last = p;
  };

  Clock::time_point start = Clock::now();
  vantrel::Scan scan = vantrel::run_scan(env, roots, {}, cancel, progress);
  Clock::time_point end = Clock::now();

  for (size_t i = 0; i < marks.size(); ++i) {
    // Each phase runs until the next mark, and the last until run_scan returns; time before the
    // first callback belongs to no phase.
    Clock::time_point until = i + 1 < marks.size() ? marks[i + 1].at : end;
    std::printf("phase %-10s %8.3f s\n", vantrel::to_string(marks[i].phase),
                secs(until - marks[i].at));
  }
  uint64_t bytes = 0, files = 0;
  // Totals cover items of every group, while --list writes only project items.
  for (const vantrel::Item& item : scan.items) {
    bytes += item.bytes;
    files += item.files;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("total      %8.3f s\n", secs(end - start));
  std::printf("folders    %llu\n", static_cast<unsigned long long>(last.folders));
  std::printf("items      %zu\n", scan.items.size());
  std::printf("bytes      %llu\n", static_cast<unsigned long long>(bytes));
  std::printf("files      %llu\n", static_cast<unsigned long long>(files));
  std::printf("unreadable %llu\n",
              static_cast<unsigned long long>(scan.unreadable_count));
  // ru_maxrss is read as kilobytes, as Linux reports it, so dividing by 1024 gives megabytes.
  std::printf("peak_rss   %.1f MB\n", usage.ru_maxrss / 1024.0);

  if (json_out != nullptr) {
    auto json = vantrel::write_scan_json(scan);
    // A failed conversion exits with status 1 before any list file is written.
    if (!json.ok()) {
      std::fprintf(stderr, "%s\n", json.message().c_str());
      return 1;
    }
    std::ofstream(json_out, std::ios::binary) << *json;
  }
  if (list_out != nullptr) {
    std::ofstream list(list_out, std::ios::binary);
    for (const vantrel::Item& item : scan.items) {
      if (item.group != vantrel::Group::kProjects) continue;
      list << item.path << '\t' << item.bytes << '\t' << item.files << '\n';
    }
  }
  return 0;
}
