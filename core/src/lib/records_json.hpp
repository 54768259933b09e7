// The one JSON form of each record: compact writers, and readers that take
// file text (strict: one value, no repeated key) or a parsed bridge value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.hpp"
#include "lib/json_writer.hpp"
#include "lib/records.hpp"

namespace vantrel {

// The home lookup's folder, not resolved; empty roots without a home.
Settings default_settings();

// Write errors: only "path contains invalid UTF-8 characters".
Result<std::string> write_settings_json(const Settings& settings);
Result<std::string> write_scan_json(const Scan& scan);
Result<std::string> write_item_json(const Item& item);
Result<std::string> write_scan_progress_json(const ScanProgress& progress);
Result<std::string> write_clean_progress_json(const CleanProgress& progress);
Result<std::string> write_clean_result_json(const CleanResult& result);

// The same forms written into a larger document (a bridge result that holds
// a record, a progress envelope).
void write_json(JsonWriter& out, const Settings& settings);
void write_json(JsonWriter& out, const Scan& scan);
void write_json(JsonWriter& out, const Item& item);
void write_json(JsonWriter& out, const Action& action);
void write_json(JsonWriter& out, const ScanProgress& progress);
void write_json(JsonWriter& out, const CleanProgress& progress);
void write_json(JsonWriter& out, const CleanOutcome& outcome);
void write_json(JsonWriter& out, const CleanResult& result);

// Read errors carry the reader's message (with line and column for text).
Result<Settings> read_settings(std::string_view text);
Result<Settings> read_settings(const nlohmann::json& value);
// Text overloads: a std::string or a literal would fit both forms above.
Result<Settings> read_settings(const std::string& text);
Result<Settings> read_settings(const char* text);
Result<DeleteMode> read_delete_mode(const nlohmann::json& value);
// Plain command arguments, with the same wording as the records' readers.
Result<std::string> read_text_value(const nlohmann::json& value);
Result<bool> read_bool_value(const nlohmann::json& value);
Result<std::vector<std::string>> read_text_list_value(
    const nlohmann::json& value);
Result<Scan> read_scan(std::string_view text);
Result<Item> read_item(std::string_view text);
Result<Action> read_action(std::string_view text);

}  // namespace vantrel
