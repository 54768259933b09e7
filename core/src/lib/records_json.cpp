/*
 * Converts the records to and from JSON through one compile-time Form per record, listing keys,
 * member pointers and required flags; writer and reader walk the same table in order. Writing
 * emits objects in table order through JsonWriter. Reading parses text, or converts a
 * nlohmann::json value, into a JsonValue tree, then accepts a record either as an object keyed by
 * name or as an array in field order. Enumerations travel as their to_string names, and Action as
 * an object tagged by "type". Settings reads start from default_settings, so absent keys keep
 * those values.
 */
#include "lib/records_json.hpp"

#include <array>
#include <concepts>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lib/env_paths.hpp"
#include "lib/json_reader.hpp"

namespace vantrel {

namespace {

// One table per record drives both the writer and the reader, so the key
// names and their order cannot drift apart.
template <class T, class M>
struct Field {
  // Compared byte for byte with object keys on reading.
  const char* key;
  // Applied as record.*member both to write and to read, so each member type needs a put and a
  // read_value overload below.
  M T::*member;
  bool required;  // in the map form; an absent optional key keeps its default
};

// Keys are required unless the third argument says otherwise.
template <class T, class M>
constexpr Field<T, M> field(const char* key, M T::*member,
                            bool required = true) {
  return {key, member, required};
}

template <class T, class... M>
struct Form {
  const char* type_name;  // as named in "expected struct Item"
  size_t min_elements;    // the shortest array form
  // Tuple order is both the written key order and the element order of the array form.
  std::tuple<Field<T, M>...> fields;
};

template <class T, class... M>
constexpr Form<T, M...> form(const char* type_name, size_t min_elements,
                             Field<T, M>... fields) {
  return {type_name, min_elements, {fields...}};
}

template <class T, class... M, class Fn>
void for_each_field(const Form<T, M...>& form, Fn&& fn) {
  std::apply(
      [&](const auto&... field) {
        // The comma fold calls fn strictly left to right, so index i always matches the i-th field
        // of the tuple.
        size_t index = 0;
        (fn(index++, field), ...);
      },
      form.fields);
}

// Settings start from default_settings, so none of their keys is required.
constexpr auto kSettingsForm = form<Settings>(
    "struct Settings", 0, field("onboarded", &Settings::onboarded, false),
    field("roots", &Settings::roots, false),
    field("thresholdDays", &Settings::threshold_days, false),
    field("deleteMode", &Settings::delete_mode, false),
    field("ignored", &Settings::ignored, false));

// 15 fields with a minimum of 15, so the array form needs exactly 15 elements; only the map form
// may leave out lastUsed and orphaned.
constexpr auto kItemForm = form<Item>(
    "struct Item", 15, field("id", &Item::id), field("group", &Item::group),
    field("kind", &Item::kind), field("title", &Item::title),
    field("subtitle", &Item::subtitle), field("path", &Item::path),
    field("bytes", &Item::bytes), field("files", &Item::files),
    field("lastUsed", &Item::last_used, false), field("safety", &Item::safety),
    field("restore", &Item::restore), field("notes", &Item::notes),
    field("inUse", &Item::in_use), field("orphaned", &Item::orphaned, false),
    field("action", &Item::action));

// 8 fields with a minimum of 8: the array form is exact, and every key is required in the map
// form.
constexpr auto kScanForm = form<Scan>(
    "struct Scan", 8, field("startedAt", &Scan::started_at),
    field("finishedAt", &Scan::finished_at), field("roots", &Scan::roots),
    field("items", &Scan::items), field("unreadable", &Scan::unreadable),
    field("unreadableCount", &Scan::unreadable_count),
    field("warnings", &Scan::warnings), field("cancelled", &Scan::cancelled));

// The variant records have one field each, so an array form must hold exactly one element after
// the tag.
constexpr auto kRemoveForm =
    form<Remove>("struct Remove", 1, field("paths", &Remove::paths));
constexpr auto kSimulatorForm =
    form<Simulator>("struct Simulator", 1, field("udid", &Simulator::udid));
constexpr auto kRuntimeForm =
    form<Runtime>("struct Runtime", 1, field("id", &Runtime::id));

// Written only; nothing reads these back.
constexpr auto kScanProgressForm = form<ScanProgress>(
    "struct ScanProgress", 6, field("phase", &ScanProgress::phase),
    field("folders", &ScanProgress::folders),
    field("found", &ScanProgress::found),
    field("measured", &ScanProgress::measured),
    field("toMeasure", &ScanProgress::to_measure),
    field("current", &ScanProgress::current));

constexpr auto kCleanProgressForm = form<CleanProgress>(
    "struct CleanProgress", 3, field("done", &CleanProgress::done),
    field("total", &CleanProgress::total),
    field("current", &CleanProgress::current));

constexpr auto kCleanOutcomeForm = form<CleanOutcome>(
    "struct CleanOutcome", 6, field("id", &CleanOutcome::id),
    field("title", &CleanOutcome::title), field("ok", &CleanOutcome::ok),
    field("bytes", &CleanOutcome::bytes),
    field("trashed", &CleanOutcome::trashed),
    field("error", &CleanOutcome::error));

constexpr auto kCleanResultForm = form<CleanResult>(
    "struct CleanResult", 5, field("outcomes", &CleanResult::outcomes),
    field("freed", &CleanResult::freed),
    field("trashed", &CleanResult::trashed),
    field("failed", &CleanResult::failed),
    field("cancelled", &CleanResult::cancelled));

// In the order of the Action variant's alternatives.
constexpr std::array<std::string_view, 3> kActionTags = {"remove", "simulator",
                                                         "runtime"};

// The names of an enumeration in declared order, from its to_string.
template <class E, size_t N>
std::array<std::string_view, N> enum_names() {
  std::array<std::string_view, N> names;
  // Relies on the enumerators being 0..N-1 in declared order. N must equal the enumerator count,
  // or the fallback name of to_string shows up twice.
  for (size_t i = 0; i < N; ++i) names[i] = to_string(static_cast<E>(i));
  return names;
}

// ---------------------------------------------------------------- writing

void put(JsonWriter& out, bool flag) { out.value(flag); }
template <std::integral Int>
requires(!std::same_as<Int, bool>) void put(JsonWriter& out, Int number) {
  out.value(number);
}
void put(JsonWriter& out, const std::string& text) { out.value(text); }
void put(JsonWriter& out, const std::optional<int64_t>& number) {
  // An absent value is written as null, so the key is always present.
  number ? out.value(*number) : out.null();
}
void put(JsonWriter& out, const std::optional<std::string>& text) {
  text ? out.value(*text) : out.null();
}
// Enumerations are written as names, e.g. DeleteMode::kPermanent as "permanent".
void put(JsonWriter& out, DeleteMode mode) { out.value(to_string(mode)); }
void put(JsonWriter& out, Group group) { out.value(to_string(group)); }
void put(JsonWriter& out, Safety safety) { out.value(to_string(safety)); }
void put(JsonWriter& out, ScanPhase phase) { out.value(to_string(phase)); }
// Declared ahead so the vector and field templates, instantiated for Item::action, Scan::items and
// CleanResult::outcomes, can find these overloads.
void put(JsonWriter& out, const Action& action);
void put(JsonWriter& out, const Item& item);
void put(JsonWriter& out, const CleanOutcome& outcome);

template <class T>
void put(JsonWriter& out, const std::vector<T>& list) {
  // Elements are written in order; an empty vector becomes [].
  out.begin_array();
  for (const T& element : list) put(out, element);
  out.end_array();
}

template <class T, class... M>
void put_fields(JsonWriter& out, const Form<T, M...>& form, const T& record) {
  for_each_field(form, [&](size_t, const auto& field) {
    out.key(field.key);
    put(out, record.*(field.member));
  });
}

template <class T, class... M>
void put_record(JsonWriter& out, const Form<T, M...>& form, const T& record) {
  // Kept apart from put_fields because Action writes its "type" key into the same object before
  // the variant's fields.
  out.begin_object();
  put_fields(out, form, record);
  out.end_object();
}

// "type" first, then the variant's one key.
void put(JsonWriter& out, const Action& action) {
  // The tag is picked by alternative index, e.g. Simulator{"abc"} becomes
  // {"type":"simulator","udid":"abc"}.
  out.begin_object().key("type").value(kActionTags[action.index()]);
  if (const auto* remove = std::get_if<Remove>(&action)) {
    put_fields(out, kRemoveForm, *remove);
  } else if (const auto* simulator = std::get_if<Simulator>(&action)) {
    put_fields(out, kSimulatorForm, *simulator);
  } else {
    // With three alternatives, anything that is neither Remove nor Simulator is Runtime.
    put_fields(out, kRuntimeForm, std::get<Runtime>(action));
  }
  out.end_object();
}

void put(JsonWriter& out, const Item& item) {
  put_record(out, kItemForm, item);
}
void put(JsonWriter& out, const CleanOutcome& outcome) {
  put_record(out, kCleanOutcomeForm, outcome);
}

template <class T, class... M>
Result<std::string> write_text(const Form<T, M...>& form, const T& record) {
  JsonWriter out;
  put_record(out, form, record);
  // Whatever the writer's finish step reports, text or error, is passed through.
  return std::move(out).finish();
}

// ---------------------------------------------------------------- reading

bool looks_integer(std::string_view number) {
  // Only '.', 'e' and 'E' mark a number as non-integer: "1.5" and "1e3" fail, while a long run of
  // digits passes.
  return number.find_first_of(".eE") == std::string_view::npos;
}

// The offending value as the message shows it; a long one by its start.
std::string describe(const JsonValue& value) {
  using T = JsonValue::Type;
  switch (value.type) {
    case T::kNull:
      return "null";
    case T::kBoolean:
      return value.boolean ? "boolean `true`" : "boolean `false`";
    case T::kInteger:
      // Signed and unsigned integers are both shown as "integer", so messages do not depend on how
      // the number was stored.
      return "integer `" + std::to_string(value.integer) + "`";
    case T::kUnsigned:
      return "integer `" + std::to_string(value.unsigned_integer) + "`";
    case T::kFloat:
      // A float whose text is all digits came from an integer too large to store, so it is still
      // shown as an integer.
      return (looks_integer(value.text) ? "integer `" : "floating point `") +
             clipped_text(value.text) + "`";
    case T::kString: {
      std::string quoted;
      // When the text cannot be quoted, the message names only the type.
      if (!append_json_string(quoted, clipped_text(value.text))) {
        return "string";
      }
      return "string " + quoted;
    }
    case T::kArray:
      return "array";
    case T::kObject:
      return "object";
  }
  return "value";
}

template <size_t N>
std::string unknown_variant(std::string_view name,
                            const std::array<std::string_view, N>& names) {
  // E.g. "bin" against DeleteMode gives "unknown variant `bin`, expected one of `trash`,
  // `permanent`".
  std::string message =
      "unknown variant `" + clipped_text(name) + "`, expected one of ";
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) message += ", ";
    message += "`" + std::string(names[i]) + "`";
  }
  return message;
}

std::string count_text(size_t count, std::string_view noun) {
  // count_text(1, "key") gives "1 key"; count_text(0, "key") gives "0 keys".
  return std::to_string(count) + " " + std::string(noun) +
         (count == 1 ? "" : "s");
}

// Builds read errors; positions exist only for values read from text.
class Reader {
 public:
  // Holds the source text only as a view, so that text must outlive every Reader built on it.
  explicit Reader(std::string_view text) : text_(text) {}

  Error fail(std::optional<size_t> at, std::string message) const {
    // The position text is added only when the value carries an offset.
    if (at) message += json_position_text(text_, *at);
    return Error{std::move(message)};
  }
  Error invalid_type(const JsonValue& value, std::string_view expected) const {
    return fail(value.end, "invalid type: " + describe(value) + ", expected " +
                               std::string(expected));
  }
  Error invalid_value(const JsonValue& value, std::string_view expected) const {
    return fail(value.end, "invalid value: " + describe(value) + ", expected " +
                               std::string(expected));
  }

 private:
  std::string_view text_;
};

template <class Int>
constexpr const char* int_name() {
  // Only the three integer types found in the records are named; the name appears in messages such
  // as "expected u32".
  if constexpr (std::is_same_v<Int, uint32_t>) return "u32";
  if constexpr (std::is_same_v<Int, uint64_t>) return "u64";
  if constexpr (std::is_same_v<Int, int64_t>) return "i64";
}

// No fraction, no exponent, and within the field's range and sign.
template <class Int>
Result<Int> read_int(const Reader& r, const JsonValue& v,
                     std::string_view expected) {
  using T = JsonValue::Type;
  if (v.type == T::kUnsigned) {
    // std::in_range checks the exact value against the target type: -1 for a u64, or 5000000000
    // for a u32, is an invalid value rather than a wrapped number.
    if (!std::in_range<Int>(v.unsigned_integer)) {
      return r.invalid_value(v, expected);
    }
    return static_cast<Int>(v.unsigned_integer);
  }
  if (v.type == T::kInteger) {
    if (!std::in_range<Int>(v.integer)) return r.invalid_value(v, expected);
    return static_cast<Int>(v.integer);
  }
  // Digits alone that nlohmann could not hold as an integer: out of range.
  if (v.type == T::kFloat && looks_integer(v.text)) {
    return r.invalid_value(v, expected);
  }
  // Anything else, such as a string, a boolean or 1.5, is a wrong type rather than a wrong value.
  return r.invalid_type(v, expected);
}

Status read_value(const Reader& r, const JsonValue& v, bool& out) {
  // Only JSON true and false count; 1 and "true" are rejected.
  if (v.type != JsonValue::Type::kBoolean) {
    return r.invalid_type(v, "a boolean");
  }
  out = v.boolean;
  return {};
}

template <std::integral Int>
requires(!std::same_as<Int, bool>) Status
    read_value(const Reader& r, const JsonValue& v, Int& out) {
  // The integer type's name doubles as the expected text, e.g. "invalid type: string \"5\",
  // expected u32".
  auto number = read_int<Int>(r, v, int_name<Int>());
  if (!number) return number.error();
  out = *number;
  return {};
}

Status read_value(const Reader& r, const JsonValue& v, std::string& out) {
  // Only JSON strings count; a number is not turned into text.
  if (v.type != JsonValue::Type::kString) return r.invalid_type(v, "a string");
  out = v.text;
  return {};
}

// Null only here, where it means none.
Status read_value(const Reader& r, const JsonValue& v,
                  std::optional<int64_t>& out) {
  if (v.type == JsonValue::Type::kNull) {
    out.reset();
    return {};
  }
  // The expected text names null too, because null is the other accepted form here.
  auto number = read_int<int64_t>(r, v, "i64 or null");
  if (!number) return number.error();
  out = *number;
  return {};
}

// A name as a string, or an object holding one name with null as its value.
template <class E, size_t N>
Status read_enum(const Reader& r, const JsonValue& v, const char* type_name,
                 E& out) {
  // Built once for each enumeration type and count.
  static const auto names = enum_names<E, N>();
  auto pick = [&](const std::string& name, std::optional<size_t> at) -> Status {
    for (size_t i = 0; i < N; ++i) {
      // Exact, case-sensitive match: "Trash" is an unknown variant.
      if (names[i] == name) {
        out = static_cast<E>(i);
        return {};
      }
    }
    return r.fail(at, unknown_variant(name, names));
  };
  // The plain form: "trash" selects DeleteMode::kTrash, and an unknown name is reported at the
  // value.
  if (v.type == JsonValue::Type::kString) return pick(v.text, v.end);
  if (v.type != JsonValue::Type::kObject) return r.invalid_type(v, type_name);
  // The object form must hold exactly one key: {"permanent":null} is accepted, while {} fails as
  // an object with 0 keys.
  if (v.members.size() != 1) {
    return r.fail(v.end, "invalid type: object with " +
                             count_text(v.members.size(), "key") +
                             ", expected " + type_name);
  }
  const JsonMember& only = v.members.front();
  // The name is checked before its value, so an unknown name is reported at the key's position.
  if (Status named = pick(only.key, only.key_end); !named) return named;
  // The single key's value must be null: {"trash":1} fails with "invalid type: integer `1`,
  // expected null".
  if (only.value.type != JsonValue::Type::kNull) {
    return r.invalid_type(only.value, "null");
  }
  return {};
}

Status read_value(const Reader& r, const JsonValue& v, DeleteMode& out) {
  // The counts passed here must equal each enumeration's number of enumerators.
  return read_enum<DeleteMode, 2>(r, v, "enum DeleteMode", out);
}
Status read_value(const Reader& r, const JsonValue& v, Group& out) {
  return read_enum<Group, 3>(r, v, "enum Group", out);
}
Status read_value(const Reader& r, const JsonValue& v, Safety& out) {
  return read_enum<Safety, 3>(r, v, "enum Safety", out);
}
// Declared ahead so the vector template and the Item form can reach them.
Status read_value(const Reader& r, const JsonValue& v, Action& out);
Status read_value(const Reader& r, const JsonValue& v, Item& out);

template <class T>
Status read_value(const Reader& r, const JsonValue& v, std::vector<T>& out) {
  if (v.type != JsonValue::Type::kArray) return r.invalid_type(v, "an array");
  std::vector<T> list;
  // Elements are read into a fresh list, and out is replaced only after every element succeeds.
  list.reserve(v.elements.size());
  for (const JsonValue& element : v.elements) {
    // Each element starts value-initialized, so it does not depend on what out held.
    T item{};
    if (Status status = read_value(r, element, item); !status) return status;
    list.push_back(std::move(item));
  }
  out = std::move(list);
  return {};
}

// Keys matched exactly, unknown ones skipped; then the first required field
// in declared order that was absent is reported.
template <class T, class... M>
Status read_map_form(const Reader& r, const JsonValue& v,
                     const Form<T, M...>& form, T& out) {
  // Indexed by field position, the same index for_each_field hands out.
  std::array<bool, sizeof...(M)> seen{};
  for (const JsonMember& member : v.members) {
    Status status;
    for_each_field(form, [&](size_t i, const auto& field) {
      // A key that matches no field leaves status ok, which is how unknown keys are skipped.
      if (member.key != field.key) return;
      seen[i] = true;
      // Reads straight into out; a repeated key is read again and the last occurrence wins.
      status = read_value(r, member.value, out.*(field.member));
    });
    // The first member that fails to read ends the record.
    if (!status) return status;
  }
  Status missing;
  for_each_field(form, [&](size_t i, const auto& field) {
    // Only the first absent required key is reported: an Item object lacking both "kind" and
    // "title" gives "missing field `kind`" at the object's end.
    if (missing.ok() && field.required && !seen[i]) {
      missing = r.fail(v.end, std::string("missing field `") + field.key + "`");
    }
  });
  return missing;
}

template <class T, class... M>
Status read_array_form(const Reader& r, const JsonValue& at,
                       std::span<const JsonValue> elements,
                       const Form<T, M...>& form, T& out) {
  constexpr size_t kMax = sizeof...(M);
  const size_t count = elements.size();
  // E.g. 14 elements for Item give "invalid length 14, expected 15 elements"; 6 for Settings give
  // "invalid length 6, expected at most 5 elements".
  if (count < form.min_elements || count > kMax) {
    const bool exact = form.min_elements == kMax;
    // When too many elements are given, the maximum is quoted; otherwise the minimum. For an exact
    // form both are the same.
    const size_t bound = count > kMax ? kMax : form.min_elements;
    return r.fail(at.end, "invalid length " + std::to_string(count) +
                              ", expected " +
                              (exact          ? ""
                               : count > kMax ? "at most "
                                              : "at least ") +
                              count_text(bound, "element"));
  }
  Status status;
  for_each_field(form, [&](size_t i, const auto& field) {
    // Only the first count fields are read; later fields keep whatever out held, and the required
    // flags play no part in this form.
    if (status.ok() && i < count) {
      status = read_value(r, elements[i], out.*(field.member));
    }
  });
  return status;
}

template <class T, class... M>
Status read_record(const Reader& r, const JsonValue& v,
                   const Form<T, M...>& form, T& out) {
  // An object goes to the map form and an array to the array form.
  if (v.type == JsonValue::Type::kObject) {
    return read_map_form(r, v, form, out);
  }
  if (v.type == JsonValue::Type::kArray) {
    return read_array_form(r, v, v.elements, form, out);
  }
  // E.g. a string given for an Item gives "invalid type: string \"x\", expected struct Item".
  return r.invalid_type(v, form.type_name);
}

Status read_value(const Reader& r, const JsonValue& v, Item& out) {
  return read_record(r, v, kItemForm, out);
}
Status read_value(const Reader& r, const JsonValue& v, Settings& out) {
  return read_record(r, v, kSettingsForm, out);
}
Status read_value(const Reader& r, const JsonValue& v, Scan& out) {
  return read_record(r, v, kScanForm, out);
}

// The variant's record: the object's other keys ("type" is unknown to it and
// skipped), or the array's elements after the tag.
template <class T, class... M>
Status read_variant(const Reader& r, const JsonValue& v,
                    std::span<const JsonValue> after_tag,
                    const Form<T, M...>& form, Action& out) {
  // Read into a fresh record and moved into out only on success, so a failed read leaves the
  // variant as it was.
  T variant;
  Status status = v.type == JsonValue::Type::kObject
                      ? read_map_form(r, v, form, variant)
                      : read_array_form(r, v, after_tag, form, variant);
  if (!status) return status;
  out = std::move(variant);
  return {};
}

Status read_value(const Reader& r, const JsonValue& v, Action& out) {
  const JsonValue* tag = nullptr;
  std::span<const JsonValue> after_tag;
  if (v.type == JsonValue::Type::kObject) {
    for (const JsonMember& member : v.members) {
      // There is no break, so when "type" appears more than once the last one is used.
      if (member.key == "type") tag = &member.value;
    }
  } else if (v.type == JsonValue::Type::kArray) {
    // An empty array has no tag and ends in "missing field `type`".
    if (!v.elements.empty()) {
      tag = &v.elements.front();
      after_tag = std::span(v.elements).subspan(1);
    }
  } else {
    return r.invalid_type(v, "enum Action");
  }
  if (tag == nullptr) return r.fail(v.end, "missing field `type`");
  if (tag->type != JsonValue::Type::kString) {
    // A tag that is not a string fails before any tag is compared.
    return r.invalid_type(*tag, "a string");
  }
  if (tag->text == kActionTags[0]) {
    return read_variant(r, v, after_tag, kRemoveForm, out);
  }
  if (tag->text == kActionTags[1]) {
    return read_variant(r, v, after_tag, kSimulatorForm, out);
  }
  if (tag->text == kActionTags[2]) {
    return read_variant(r, v, after_tag, kRuntimeForm, out);
  }
  // E.g. "delete" gives "unknown variant `delete`, expected one of `remove`, `simulator`,
  // `runtime`", at the tag's position.
  return r.fail(tag->end, unknown_variant(tag->text, kActionTags));
}

// The first problem ends the read; no partly read record is handed out.
template <class T>
Result<T> read_tree(const Reader& r, const JsonValue& tree, T initial) {
  // The record is read into the by-value initial, so fields the input does not mention keep their
  // starting values.
  if (Status status = read_value(r, tree, initial); !status) {
    return status.error();
  }
  return initial;
}

template <class T>
Result<T> read_text(std::string_view text, T initial) {
  auto tree = parse_json_text(text);
  // Parse errors are returned as they are, before any record is read.
  if (!tree) return tree.error();
  // The Reader gets the same text that was parsed, so error positions point into it.
  return read_tree(Reader(text), *tree, std::move(initial));
}

}  // namespace

Settings default_settings() {
  Settings settings;
  // With no home found, roots stays empty; the other fields keep the Settings defaults (30 days,
  // trash).
  if (auto home = home_lookup()) settings.roots.push_back(*home);
  return settings;
}

// The write_*_json functions return a whole document; the write_json overloads below add the
// record to a writer the caller is already filling.
Result<std::string> write_settings_json(const Settings& settings) {
  return write_text(kSettingsForm, settings);
}
Result<std::string> write_scan_json(const Scan& scan) {
  return write_text(kScanForm, scan);
}
Result<std::string> write_item_json(const Item& item) {
  return write_text(kItemForm, item);
}
Result<std::string> write_scan_progress_json(const ScanProgress& progress) {
  return write_text(kScanProgressForm, progress);
}
Result<std::string> write_clean_progress_json(const CleanProgress& progress) {
  return write_text(kCleanProgressForm, progress);
}
Result<std::string> write_clean_result_json(const CleanResult& result) {
  return write_text(kCleanResultForm, result);
}

void write_json(JsonWriter& out, const Settings& settings) {
  put_record(out, kSettingsForm, settings);
}
void write_json(JsonWriter& out, const Scan& scan) {
  put_record(out, kScanForm, scan);
}
// Item and CleanOutcome go through their put overloads, which wrap the same put_record call.
void write_json(JsonWriter& out, const Item& item) { put(out, item); }
void write_json(JsonWriter& out, const Action& action) { put(out, action); }
void write_json(JsonWriter& out, const ScanProgress& progress) {
  put_record(out, kScanProgressForm, progress);
}
void write_json(JsonWriter& out, const CleanProgress& progress) {
  put_record(out, kCleanProgressForm, progress);
}
void write_json(JsonWriter& out, const CleanOutcome& outcome) {
  put(out, outcome);
}
void write_json(JsonWriter& out, const CleanResult& result) {
  put_record(out, kCleanResultForm, result);
}

Result<Settings> read_settings(std::string_view text) {
  // default_settings runs on every read, so absent keys take the home lookup's result at that
  // moment.
  return read_text(text, default_settings());
}
Result<Settings> read_settings(const std::string& text) {
  return read_settings(std::string_view(text));
}
// text must point to a NUL-terminated string.
Result<Settings> read_settings(const char* text) {
  return read_settings(std::string_view(text));
}
Result<Settings> read_settings(const nlohmann::json& value) {
  // There is no source text to point into, so the Reader gets an empty one.
  return read_tree(Reader(std::string_view()), json_value_from(value),
                   default_settings());
}
Result<DeleteMode> read_delete_mode(const nlohmann::json& value) {
  // Takes "trash", "permanent" or a one-key object such as {"trash":null}; kTrash is only the
  // starting value and is never returned on failure.
  return read_tree(Reader(std::string_view()), json_value_from(value),
                   DeleteMode::kTrash);
}
Result<std::string> read_text_value(const nlohmann::json& value) {
  return read_tree(Reader(std::string_view()), json_value_from(value),
                   std::string());
}
Result<bool> read_bool_value(const nlohmann::json& value) {
  // Strict: only JSON true or false is accepted.
  return read_tree(Reader(std::string_view()), json_value_from(value), false);
}
Result<std::vector<std::string>> read_text_list_value(
    const nlohmann::json& value) {
  // Must be an array of strings; a single bad element fails the whole read.
  return read_tree(Reader(std::string_view()), json_value_from(value),
                   std::vector<std::string>());
}
Result<Scan> read_scan(std::string_view text) {
  // Every Scan key is required in the map form, so the empty Scan{} only seeds fields before they
  // are overwritten.
  return read_text(text, Scan{});
}
Result<Item> read_item(std::string_view text) {
  return read_text(text, Item{});
}
Result<Action> read_action(std::string_view text) {
  // A default Action holds an empty Remove, which is replaced whenever the read succeeds.
  return read_text(text, Action{});
}

}  // namespace vantrel
