// The one application state of the process: what start-up loaded, the
// settings and the last scan behind their locks, and the two run flags.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"

namespace vantrel {

// Lock order: settings_lock before scan_lock. No lock is held while the
// engine scans or removes; every writer of last_scan.json holds scan_lock.
struct AppState {
  AppState(EnvPaths env_paths, std::optional<std::string> warning,
           Settings settings, std::optional<Scan> scan);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Written once here, then only read, so no lock guards them.
  const EnvPaths env_paths;
  const std::optional<std::string> warning;
  // Shared with the engine, which only reads it. Written with release
  // stores: true by `cancel`, false by a task that has just won `busy`.
  const std::shared_ptr<std::atomic<bool>> cancel_flag;

  std::mutex settings_lock;
  Settings settings;  // guarded by settings_lock

  std::mutex scan_lock;
  std::optional<Scan> scan;  // guarded by scan_lock

  // Admits one scan or clean-up: swapped with acq_rel, cleared with release.
  std::atomic<bool> busy{false};
};

}  // namespace vantrel
