/*
 * Gives each enumerator of the records its lowercase wire name; records_json.cpp also reads names
 * back by casting 0, 1, 2 and so on to each type. Each switch covers every enumerator. The return
 * after a switch gives the first enumerator's name for any value outside the declared ones.
 */
#include "lib/records.hpp"

namespace vantrel {

const char* to_string(DeleteMode mode) {
  switch (mode) {
    case DeleteMode::kTrash:
      return "trash";
    case DeleteMode::kPermanent:
      return "permanent";
  }
  return "trash";
}

const char* to_string(Group group) {
  switch (group) {
    case Group::kProjects:
      return "projects";
    case Group::kCaches:
      return "caches";
    case Group::kDevices:
      return "devices";
  }
  return "projects";
}

const char* to_string(Safety safety) {
  switch (safety) {
    case Safety::kSafe:
      return "safe";
    case Safety::kRebuild:
      return "rebuild";
    case Safety::kReview:
      return "review";
  }
  return "safe";
}

const char* to_string(ScanPhase phase) {
  switch (phase) {
    case ScanPhase::kProjects:
      return "projects";
    case ScanPhase::kCaches:
      return "caches";
    case ScanPhase::kDevices:
      return "devices";
    case ScanPhase::kMeasuring:
      return "measuring";
    case ScanPhase::kDone:
      return "done";
  }
  return "projects";
}

}  // namespace vantrel
