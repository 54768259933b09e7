#include "app_json.hpp"

#include "lib/json_writer.hpp"
#include "lib/records_json.hpp"

namespace vantrel {

Result<std::string> write_startup_state_json(const StartupState& state) {
  Result<std::string> settings = write_settings_json(state.settings);
  if (!settings.ok()) return settings.error();
  JsonWriter json;
  json.begin_object().key("settings").raw(*settings).key("scan");
  if (state.scan) {
    Result<std::string> scan = write_scan_json(*state.scan);
    if (!scan.ok()) return scan.error();
    json.raw(*scan);
  } else {
    json.null();
  }
  json.key("home").value(state.home);
  json.key("platform").value(state.platform);
  json.key("warning");
  if (state.warning) {
    json.value(*state.warning);
  } else {
    json.null();
  }
  json.end_object();
  return std::move(json).finish();
}

Result<std::string> write_disk_space_json(
    const std::optional<DiskSpace>& space) {
  JsonWriter json;
  if (space) {
    json.begin_object()
        .key("free")
        .value(space->free)
        .key("total")
        .value(space->total)
        .end_object();
  } else {
    json.null();
  }
  return std::move(json).finish();
}

}  // namespace vantrel
