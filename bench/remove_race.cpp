// Long run of the removal race: removals in both modes while another thread
// swaps the item, its parent, an ancestor or a folder inside it for a link
// to a look-alike outside the scan folder, by rename or by atomic exchange,
// or moves it away and back; then a trash removal and a permanent one of
// the same item at once; then permanent removals while another thread
// deletes the item as `rm -rf` does, or writes new files into its .cache
// folder, started at offsets spread over a lone removal's time. Each
// outcome is held against the disk. Prints, per line, the runs that changed
// anything outside the item (and the bytes gone there), the reports of success
// the disk belies, the failure texts that misstate what went, the reasons the
// disk or the swapper belies, the truthful "Partly removed" reports and, for
// the pairs, the runs in which both removals claimed the item; below the table,
// how often the deleter or the writer and the removal both changed the item.
// Every untruthful report is listed on standard error.
//
//   remove_race [RUNS]     RUNS in all (default 10000), split evenly
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "removal/test_removal_race.hpp"

namespace {

using vantrel::race::Tally;

void print_line(const char* mode, const char* how, const char* swapped,
                const Tally& t) {
  std::printf(
      "%-10s %-9s %-19s %6llu %8llu %8llu %8llu %6llu %6llu %7llu %5llu\n",
      mode, how, swapped, static_cast<unsigned long long>(t.runs),
      static_cast<unsigned long long>(t.touched),
      static_cast<unsigned long long>(t.bytes),
      static_cast<unsigned long long>(t.false_success),
      static_cast<unsigned long long>(t.wrong_text),
      static_cast<unsigned long long>(t.false_reason),
      static_cast<unsigned long long>(t.partly),
      static_cast<unsigned long long>(t.both_succeeded));
}

}  // namespace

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
  // 24 swap lines, the pairs and a line for each other actor.
  const long lines = 25 + std::size(race::kActors);
  const long each = runs / lines > 0 ? runs / lines : 1;
  Tally all;
  const auto start = std::chrono::steady_clock::now();
  std::printf("%-10s %-9s %-19s %6s %8s %8s %8s %6s %6s %7s %5s\n", "mode",
              "swap", "swapped", "runs", "touched", "bytes", "false ok",
              "wrong", "reason", "partly", "both");
  for (DeleteMode mode : modes) {
    for (race::How how : race::kHows) {
      for (const race::SwapCase& c : race::kSwaps) {
        Tally tally;
        for (long i = 0; i < each; ++i) {
          bed.run_once(c.swap, how, mode, tally, stderr);
        }
        print_line(to_string(mode), race::how_label(how), c.label, tally);
        all.add(tally);
      }
    }
  }
  Tally pairs;
  for (long i = 0; i < each; ++i) {
    bed.run_pair(std::chrono::microseconds(i % 40 * 10), pairs, stderr);
  }
  print_line("both", "-", "nothing", pairs);
  all.add(pairs);
  Tally beside[std::size(race::kActors)];
  for (std::size_t a = 0; a < std::size(race::kActors); ++a) {
    const race::ActorCase& c = race::kActors[a];
    for (long i = 0; i < each; ++i) {
      bed.run_beside(c.actor, bed.beside_offset(i), beside[a], stderr);
    }
    print_line("permanent", c.who, c.what, beside[a]);
    all.add(beside[a]);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  print_line("all", "", "", all);
  std::printf("(%.1f s)\n", seconds);
  // How far the other actors overlapped the removals.
  std::printf("(a lone removal: %lld us)\n",
              static_cast<long long>(bed.removal_time().count()));
  for (std::size_t a = 0; a < std::size(race::kActors); ++a) {
    const Tally& t = beside[a];
    std::printf(
        "%s: of %llu runs, both changed the item in %llu, only the %s in "
        "%llu, only the removal in %llu\n",
        race::kActors[a].who, static_cast<unsigned long long>(t.runs),
        static_cast<unsigned long long>(t.shared), race::kActors[a].who,
        static_cast<unsigned long long>(t.others_only),
        static_cast<unsigned long long>(t.runs - t.shared - t.others_only));
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return all.failures() == 0 ? 0 : 1;
}
