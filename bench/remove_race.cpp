// Long run of the removal race: removals in both modes while another thread
// swaps the item, its parent, an ancestor or a folder inside it for a link
// to a look-alike outside the scan folder. Prints, per mode and swap, the
// runs that changed anything outside the item and the bytes gone there.
//
//   remove_race [RUNS]     RUNS in all (default 10000), split evenly
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "scan/removal_race.hpp"

int main(int argc, char** argv) {
  using namespace vantrel;
  const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  if (runs <= 0) {
    std::fprintf(stderr, "usage: remove_race [RUNS]\n");
    return 2;
  }
  // On the disk, not tmpfs: the trash has to be on the item's file system.
  std::string base = "/var/tmp/vantrel-race-XXXXXX";
  if (::mkdtemp(base.data()) == nullptr) return 1;
  race::RaceBed bed(base);
  const DeleteMode modes[] = {DeleteMode::kPermanent, DeleteMode::kTrash};
  const long each = runs / 8 > 0 ? runs / 8 : 1;
  race::Tally all;
  const auto start = std::chrono::steady_clock::now();
  std::printf("%-10s %-20s %6s %8s %10s %14s\n", "mode", "swapped", "runs",
              "touched", "bytes", "false success");
  for (DeleteMode mode : modes) {
    for (const race::SwapCase& c : race::kSwaps) {
      race::Tally tally;
      for (long i = 0; i < each; ++i) bed.run_once(c.swap, mode, tally);
      std::printf("%-10s %-20s %6llu %8llu %10llu %14llu\n", to_string(mode),
                  c.label, static_cast<unsigned long long>(tally.runs),
                  static_cast<unsigned long long>(tally.touched),
                  static_cast<unsigned long long>(tally.bytes),
                  static_cast<unsigned long long>(tally.false_success));
      all.runs += tally.runs;
      all.touched += tally.touched;
      all.bytes += tally.bytes;
      all.false_success += tally.false_success;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::printf("%-31s %6llu %8llu %10llu %14llu   (%.1f s)\n", "all",
              static_cast<unsigned long long>(all.runs),
              static_cast<unsigned long long>(all.touched),
              static_cast<unsigned long long>(all.bytes),
              static_cast<unsigned long long>(all.false_success), seconds);
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return all.touched == 0 ? 0 : 1;
}
