#include "app_json.hpp"

#include "lib/json_writer.hpp"
#include "lib/records_json.hpp"

namespace vantrel {

Result<std::string> write_startup_state_json(const StartupState& state) {
  // One writer for the whole reply: a scan of thousands of items is most of
  // a megabyte, written in place rather than copied in.
  JsonWriter json;
  json.begin_object().key("settings");
  write_json(json, state.settings);
  json.key("scan");
  if (state.scan) {
    write_json(json, *state.scan);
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
