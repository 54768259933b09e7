/*
 * Parses JSON text into a JsonValue tree carrying byte offsets, by feeding nlohmann's SAX parser
 * through CountingIterator into TreeBuilder. The iterator publishes how far the lexer has read
 * through a shared pointer. TreeBuilder turns that into each value's last byte and each key's
 * position, keeps a stack of open containers, and refuses repeated keys. Below kJsonKeptDepth it
 * still parses but keeps nothing. Failures become a message plus " at line L column C".
 * json_value_from converts an already parsed nlohmann::json under the same depth limit, without
 * positions.
 */
#include "lib/json_reader.hpp"

#include <iterator>
#include <unordered_set>
#include <utility>

namespace vantrel {

namespace {

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// nlohmann's lexer pulls the text one byte at a time through this iterator,
// which records how far it got: its SAX events carry no position.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char** furthest)
      : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  // Each step writes the new position through the shared pointer, so the builder sees the lexer's
  // progress even through iterator copies.
  CountingIterator& operator++() {
    *furthest_ = ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  // Only the position is compared, so the lexer stops when it reaches the end iterator.
  bool operator==(const CountingIterator& other) const {
    return at_ == other.at_;
  }

 private:
  const char* at_;
  const char** furthest_;
};

// Our wording for nlohmann's syntax errors (its texts name its own tokens).
std::string describe_syntax_error(std::string_view what) {
  auto has = [&](std::string_view part) {
    return what.find(part) != std::string_view::npos;
  };
  if (has("number overflow")) return "number out of range";
  // A lexer error: "... - invalid literal; last read: 'tru'".
  if (size_t last = what.find("; last read:"); last != std::string_view::npos) {
    size_t dash = what.rfind(" - ", last);
    if (dash != std::string_view::npos) {
      return std::string(what.substr(dash + 3, last - dash - 3));
    }
  }
  if (has("unexpected end of input")) return "unexpected end of input";
  if (has("while parsing object key")) return "key must be a string";
  if (has("while parsing object separator")) return "expected `:`";
  if (has("while parsing object -")) return "expected `,` or `}`";
  if (has("while parsing array")) return "expected `,` or `]`";
  return "expected value";
}

// The length of the JSON number at `start`, which nlohmann has accepted,
// by the grammar's rules.
size_t number_end(std::string_view text, size_t start) {
  // Tracing "-0.5e+3," from 0: the sign brings i to 1, the lone zero to 2, the point to 3, digits
  // to 4, "e" to 5, "+" to 6, digits to 7; 7 is returned, before the comma.
  size_t i = start;
  auto digits = [&] {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  };
  if (i < text.size() && text[i] == '-') ++i;
  // A leading zero stands alone: in "01" the number is "0", and "1" follows.
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else {
    digits();
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits();
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    digits();
  }
  return i;
}

// Builds the tree from nlohmann's SAX events and refuses a repeated key.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  TreeBuilder(std::string_view text, const char* const* furthest)
      : text_(text), furthest_(furthest) {}

  bool null() { return scalar(JsonValue{}); }
  bool boolean(bool flag) {
    JsonValue v;
    v.type = JsonValue::Type::kBoolean;
    v.boolean = flag;
    return scalar(std::move(v));
  }
  bool number_integer(json::number_integer_t number) {
    JsonValue v;
    v.type = JsonValue::Type::kInteger;
    v.integer = number;
    return number_value(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t number) {
    JsonValue v;
    v.type = JsonValue::Type::kUnsigned;
    v.unsigned_integer = number;
    return number_value(std::move(v));
  }
  bool number_float(json::number_float_t, const json::string_t& written) {
    JsonValue v;
    v.type = JsonValue::Type::kFloat;
    v.text = written;
    return number_value(std::move(v));
  }
  bool string(json::string_t& text) {
    JsonValue v;
    v.type = JsonValue::Type::kString;
    v.text = std::move(text);
    return scalar(std::move(v));
  }
  bool binary(json::binary_t&) { return true; }  // not produced for text

  bool start_object(size_t) {
    keys_.emplace_back();
    return start_container(JsonValue::Type::kObject);
  }
  bool key(json::string_t& name) {
    // The lexer has read up to the key's closing quote, so the member's position and any
    // duplicate-key error point at the last byte read for the key.
    const size_t at = consumed() - 1;
    prev_end_ = consumed();
    // keys_.back() holds the current object's names; the check runs even while dropping, so a
    // repeated key deep in the tree is still refused.
    if (!keys_.back().insert(name).second) {
      return fail(at, "duplicate field `" + clipped_text(name) + "`");
    }
    if (dropping_ > 0) return true;
    stack_.back()->members.push_back(JsonMember{std::move(name), at, {}});
    return true;
  }
  bool end_object() {
    keys_.pop_back();
    return end_container();
  }
  bool start_array(size_t) { return start_container(JsonValue::Type::kArray); }
  bool end_array() { return end_container(); }

  bool parse_error(size_t position, const std::string&,
                   const nlohmann::detail::exception& error) {
    // `position` counts the bytes read, the offending one included.
    const size_t at = position > 0 ? position - 1 : 0;
    return fail(at < text_.size() ? at : text_.size(),
                describe_syntax_error(error.what()));
  }

  bool failed() const { return failure_.has_value(); }
  const std::pair<size_t, std::string>& failure() const { return *failure_; }
  size_t value_end() const { return prev_end_; }
  JsonValue take_root() { return std::move(root_); }

 private:
  size_t consumed() const {
    return static_cast<size_t>(*furthest_ - text_.data());
  }

  bool fail(size_t at, std::string message) {
    failure_.emplace(at, std::move(message));
    return false;
  }

  // The lexer reads one byte past a number, so its end is found in the text:
  // it starts after the separators that follow the previous token.
  bool number_value(JsonValue v) {
    // The lexer has read one byte past the number, so its start is found from prev_end_. In
    // "[1,22]", after "[" prev_end_ is 1, and 1 gets end 1. For 22, the start skips "," to 3,
    // number_end gives 5, and the end is 4.
    size_t start = prev_end_;
    while (start < text_.size() &&
           (is_json_space(text_[start]) || text_[start] == ',' ||
            text_[start] == ':')) {
      ++start;
    }
    prev_end_ = number_end(text_, start);
    v.end = prev_end_ - 1;
    if (dropping_ == 0) place(std::move(v));
    return true;
  }

  bool scalar(JsonValue v) {
    prev_end_ = consumed();
    v.end = prev_end_ - 1;
    if (dropping_ == 0) place(std::move(v));
    return true;
  }

  bool start_container(JsonValue::Type type) {
    prev_end_ = consumed();
    if (dropping_ > 0) {
      ++dropping_;
      return true;
    }
    JsonValue v;
    v.type = type;
    stack_.push_back(place(std::move(v)));
    // The container that reaches the limit is kept, but nothing inside it is. dropping_ counts the
    // open containers from that one down: deeper starts add one and their ends take one away.
    if (stack_.size() >= kJsonKeptDepth) dropping_ = 1;
    return true;
  }

  // At dropping_ 1, the container closing is the last kept one, so it is popped and keeping
  // resumes.
  bool end_container() {
    prev_end_ = consumed();
    if (dropping_ > 1) {
      --dropping_;
      return true;
    }
    dropping_ = 0;
    stack_.back()->end = prev_end_ - 1;
    stack_.pop_back();
    return true;
  }

  // Parents don't grow while a child is open, so these pointers stay valid.
  JsonValue* place(JsonValue v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    JsonValue* parent = stack_.back();
    if (parent->type == JsonValue::Type::kArray) {
      parent->elements.push_back(std::move(v));
      return &parent->elements.back();
    }
    parent->members.back().value = std::move(v);
    return &parent->members.back().value;
  }

  std::string_view text_;
  const char* const* furthest_;
  size_t prev_end_ = 0;  // just past the last token seen
  JsonValue root_;
  std::vector<JsonValue*> stack_;
  std::vector<std::unordered_set<std::string>> keys_;
  size_t dropping_ = 0;  // open containers whose contents are not kept
  std::optional<std::pair<size_t, std::string>> failure_;
};

void convert(const nlohmann::json& from, JsonValue& to, size_t depth) {
  using T = JsonValue::Type;
  switch (from.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      to.type = T::kNull;
      return;
    case nlohmann::json::value_t::boolean:
      to.type = T::kBoolean;
      to.boolean = from.get<bool>();
      return;
    case nlohmann::json::value_t::number_integer:
      to.type = T::kInteger;
      to.integer = from.get<int64_t>();
      return;
    case nlohmann::json::value_t::number_unsigned:
      to.type = T::kUnsigned;
      to.unsigned_integer = from.get<uint64_t>();
      return;
    case nlohmann::json::value_t::number_float:
      to.type = T::kFloat;
      to.text = from.dump();
      return;
    case nlohmann::json::value_t::string:
      to.type = T::kString;
      to.text = from.get_ref<const std::string&>();
      return;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::binary:
      to.type = T::kArray;
      break;
    case nlohmann::json::value_t::object:
      to.type = T::kObject;
      break;
  }
  // The root is depth 0, and children are converted only while depth + 1 stays below
  // kJsonKeptDepth. A binary value becomes an empty array.
  if (depth + 1 >= kJsonKeptDepth || from.is_binary()) return;
  if (to.type == T::kArray) {
    to.elements.resize(from.size());
    size_t i = 0;
    for (const auto& element : from)
      convert(element, to.elements[i++], depth + 1);
  } else {
    to.members.reserve(from.size());
    for (const auto& [name, element] : from.items()) {
      to.members.push_back(JsonMember{name, std::nullopt, {}});
      convert(element, to.members.back().value, depth + 1);
    }
  }
}

}  // namespace

std::string json_position_text(std::string_view text, size_t offset) {
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " +
         std::to_string(offset - line_start + 1);
}

Result<JsonValue> parse_json_text(std::string_view text) {
  // nlohmann skips a leading byte-order mark; a stored file must not have one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return Error{"expected value" + json_position_text(text, 0)};
  }
  // Shared by both iterators and the builder; it starts at the text's first byte.
  const char* furthest = text.data();
  TreeBuilder builder(text, &furthest);
  CountingIterator first(text.data(), &furthest);
  CountingIterator last(text.data() + text.size(), &furthest);
  // Not strict: trailing text is found here, where its position is known.
  nlohmann::json::sax_parse(first, last, &builder,
                            nlohmann::json::input_format_t::json,
                            /*strict=*/false);
  if (builder.failed()) {
    const auto& [at, message] = builder.failure();
    return Error{message + json_position_text(text, at)};
  }
  // value_end is just past the root's last token, exact even for a top-level number, so only
  // whitespace may follow.
  for (size_t i = builder.value_end(); i < text.size(); ++i) {
    if (!is_json_space(text[i])) {
      return Error{"trailing characters" + json_position_text(text, i)};
    }
  }
  return builder.take_root();
}

JsonValue json_value_from(const nlohmann::json& value) {
  JsonValue result;
  convert(value, result, 0);
  return result;
}

}  // namespace vantrel
