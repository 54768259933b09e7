// Writes a seeded tree of code projects for the scan benchmark: JavaScript
// projects with nested node_modules and .bin links, a Rust target/ in every
// third, a .venv in every tenth, a Gradle build/ in every seventh, and
// ordinary sources beside them. The same seed gives the same tree.
//
//   gen_tree [--files N] [--seed S] OUT
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Every size and count below is drawn in call order from the one seeded stream in rng, so the same
// seed and the same sequence of calls rebuild the same tree; files is what main compares against
// its target.
struct Gen {
  std::mt19937_64 rng;
  // Counts regular files written and symlinks actually created; main checks it only between
  // projects, so a run can overshoot the target by up to one whole project.
  uint64_t files = 0;
  // 16384 bytes is the largest size any caller passes to file (small_file and rust_target both top
  // out at 16384), so write never reads past this buffer.
  std::string filler = std::string(16384, 'x');

  explicit Gen(uint64_t seed) : rng(seed) {}

  // Both ends are inclusive; each call builds a fresh distribution but draws from the shared rng,
  // so every pick advances the stream.
  uint64_t pick(uint64_t lo, uint64_t hi) {
    return std::uniform_int_distribution<uint64_t>(lo, hi)(rng);
  }

  void dir(const std::string& path) {
    // An existing directory is accepted, so rerunning into the same OUT works; mkdir is not
    // recursive, so every caller creates parents first, and any other error ends the process with
    // status 1.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }

  // Small files, mostly under a block, some up to 16 KiB.
  void file(const std::string& path, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    if (size > 0 && write(fd, filler.data(), size) < 0) std::perror("write");
    close(fd);
    ++files;
  }

  void small_file(const std::string& path) {
    // About one draw in ten is 0, giving a file of 4096 to 16384 bytes; the rest are 60 to 3000
    // bytes.
    size_t size = pick(0, 9) == 0 ? pick(4096, 16384) : pick(60, 3000);
    file(path, size);
  }

  void link(const std::string& target, const std::string& path) {
    // Counted only when the link is made; a link already there from an earlier run is left alone
    // and not counted.
    if (symlink(target.c_str(), path.c_str()) == 0) ++files;
  }

  // One npm package with some modules, and maybe packages nested in it.
  void package(const std::string& path, int depth, uint64_t& budget) {
    // budget is shared by reference across the whole node_modules tree, so nested packages spend
    // the same allowance as their parents.
    dir(path);
    small_file(path + "/package.json");
    small_file(path + "/index.js");
    small_file(path + "/README.md");
    dir(path + "/lib");
    uint64_t n = pick(5, 30);
    // Each lib module costs one unit of budget, and the loop stops early once budget is spent.
    for (uint64_t i = 0; i < n && budget > 0; ++i, --budget) {
      small_file(path + "/lib/m" + std::to_string(i) + ".js");
    }
    // The three fixed files are charged afterwards and clamped because budget is unsigned; with 2
    // left it becomes 0 rather than wrapping.
    budget = budget > 3 ? budget - 3 : 0;
    // About one package in four gets a nested node_modules, and only below depth 3, so top-level
    // packages (depth 0) nest at most three levels more.
    if (depth < 3 && budget > 0 && pick(0, 3) == 0) {
      dir(path + "/node_modules");
      uint64_t kids = pick(1, 4);
      for (uint64_t k = 0; k < kids && budget > 0; ++k) {
        package(path + "/node_modules/dep" + std::to_string(k), depth + 1,
                budget);
      }
    }
  }

  void node_modules(const std::string& project) {
    std::string nm = project + "/node_modules";
    dir(nm);
    dir(nm + "/.bin");
    // The loop ends because every package spends at least one unit: pick(5, 30) runs its lib loop
    // at least once while budget is above zero.
    uint64_t budget = pick(1800, 2200);
    for (int p = 0; budget > 0; ++p) {
      std::string name = "pkg" + std::to_string(p);
      package(nm + "/" + name, 0, budget);
      // Packages 0, 5, 10 and so on get a .bin entry whose relative target resolves from .bin to
      // that package's index.js.
      if (p % 5 == 0) link("../" + name + "/index.js", nm + "/.bin/" + name);
    }
  }

  void sources(const std::string& project, const char* ext) {
    dir(project + "/src");
    uint64_t n = pick(10, 40);
    for (uint64_t i = 0; i < n; ++i) {
      small_file(project + "/src/file" + std::to_string(i) + ext);
    }
    small_file(project + "/README.md");
  }

  void rust_target(const std::string& project) {
    small_file(project + "/Cargo.toml");
    std::string t = project + "/target";
    dir(t);
    dir(t + "/debug");
    for (const char* sub : {"deps", "build", "incremental", ".fingerprint"}) {
      std::string d = t + "/debug/" + sub;
      dir(d);
      uint64_t n = pick(60, 150);
      for (uint64_t i = 0; i < n; ++i) {
        // Calls file directly rather than small_file, so these build outputs are 2000 to 16384
        // bytes each.
        file(d + "/unit" + std::to_string(i), pick(2000, 16384));
      }
    }
  }

  void venv(const std::string& project) {
    std::string v = project + "/.venv";
    dir(v);
    small_file(v + "/pyvenv.cfg");
    dir(v + "/bin");
    link("/usr/bin/python3", v + "/bin/python");
    std::string sp = v + "/lib";
    dir(sp);
    // Each level is created separately because dir is not recursive.
    sp += "/python3.11";
    dir(sp);
    sp += "/site-packages";
    dir(sp);
    for (int p = 0; p < 40; ++p) {
      std::string d = sp + "/mod" + std::to_string(p);
      dir(d);
      uint64_t n = pick(10, 40);
      for (uint64_t i = 0; i < n; ++i) {
        small_file(d + "/f" + std::to_string(i) + ".py");
      }
    }
  }

  void gradle_build(const std::string& project) {
    small_file(project + "/build.gradle");
    std::string b = project + "/build";
    dir(b);
    dir(b + "/classes");
    for (int p = 0; p < 20; ++p) {
      std::string d = b + "/classes/pkg" + std::to_string(p);
      dir(d);
      uint64_t n = pick(5, 25);
      for (uint64_t i = 0; i < n; ++i) {
        small_file(d + "/C" + std::to_string(i) + ".class");
      }
    }
  }

  void project(const std::string& root, uint64_t index) {
    std::string p = root + "/project" + std::to_string(index);
    dir(p);
    small_file(p + "/package.json");
    sources(p, ".ts");
    node_modules(p);
    // Index 0 gets all three extras, since 0 is divisible by 3, 10 and 7; index 21 gets a target
    // and a build folder.
    if (index % 3 == 0) rust_target(p);
    if (index % 10 == 0) venv(p);
    if (index % 7 == 0) gradle_build(p);
  }
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t target = 50000;
  uint64_t seed = 1;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
      target = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      // Any other argument, including a flag with no value after it, becomes OUT, and the last one
      // wins.
      out = argv[i];
    }
  }
  if (out == nullptr) {
    std::fprintf(stderr, "usage: gen_tree [--files N] [--seed S] OUT\n");
    return 2;
  }
  Gen gen(seed);
  // OUT's parent must already exist.
  gen.dir(out);
  // Groups of projects, as people keep them.
  uint64_t index = 0;
  // With --files 0 the loop never runs and no projects are made.
  while (gen.files < target) {
    // Sixteen projects per group: indexes 0 to 15 go in group0, and 16 starts group1.
    std::string group = std::string(out) + "/group" + std::to_string(index / 16);
    gen.dir(group);
    gen.project(group, index++);
  }
  std::printf("%llu files in %llu projects\n",
              static_cast<unsigned long long>(gen.files),
              static_cast<unsigned long long>(index));
  return 0;
}
