// Writing and reading the export format (see exchange_format.h).
#include "exchange_format.h"

#include <algorithm>
#include <charconv>

#include "platform/error_codes.h"

namespace trvreg {

using platform::Result;
using platform::Status;

namespace {

// Leading spaces and tabs are removed, and at the end also '\r'. A line from a file with CRLF
// endings therefore parses the same as one with LF endings.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Every fault in the text carries ERROR_INVALID_DATA. ParseExchange adds the line number to the
// message.
Status Bad(const std::string& why) { return Status::Error(platform::ERROR_INVALID_DATA, why); }

// The registry's own path rules, checked here so that a bad path fails the
// import before anything is written.
Result<KeyPath> ParseKeyLine(std::string_view inner) {
  // The path is unescaped first, so the checks below see the real bytes and also catch a backslash
  // or zero byte written as %HH.
  Result<std::string> path = Unescape(inner);
  if (!path.ok()) return path.status();
  Result<KeyPath> key = ParseKeyPath(path.value());
  if (!key.ok()) return key.status();
  const std::string& subkey = key->subkey;
  // An empty name between separators shows up as a leading, doubled or trailing backslash in
  // subkey. "HKCU\A\" gives the subkey "A\" and is refused. "HKCU\" gives an empty subkey, which
  // is the hive itself, and passes.
  bool empty_name = subkey.starts_with('\\') || subkey.find("\\\\") != std::string::npos ||
                    subkey.ends_with('\\');
  if (empty_name || subkey.find('\0') != std::string::npos) {
    return Bad("not a key path: [" + Escape(inner) + "]");
  }
  return key;
}

Result<ValueEntry> ParseData(std::string name, std::string_view kind, std::string_view payload) {
  ValueEntry value{std::move(name), 0, {}};
  // A text must be exactly one quoted string, so a double quote inside it has to be written as
  // %HH. The stored data gets one zero byte appended, so sz "ab" becomes the bytes 61 62 00.
  if (kind == "sz") {
    if (payload.size() < 2 || payload.front() != '"' || payload.back() != '"' ||
        payload.substr(1, payload.size() - 2).find('"') != std::string_view::npos) {
      return Bad("a text must be one quoted string: " + Escape(payload));
    }
    Result<std::string> text = Unescape(payload.substr(1, payload.size() - 2));
    if (!text.ok()) return text.status();
    value.type = platform::REG_SZ;
    value.data.assign(text->begin(), text->end());
    value.data.push_back(0);
    return value;
  }
  // This starts as an empty, successful result. Each branch below that does not return replaces it
  // before the check at the end.
  Result<Bytes> bytes = Bytes{};
  if (kind == "dword") {
    value.type = platform::REG_DWORD;
    bytes = ParseDword(payload);
  } else if (kind == "binary") {
    value.type = platform::REG_BINARY;
    bytes = ParseHex(payload);
  } else if (kind.starts_with("hex(") && kind.ends_with(")")) {
    // These are the digits between "hex(" and ")": for "hex(7)" (size 6) this is substr(4, 1),
    // which is "7". "hex()" leaves nothing and is refused, and so are signs and trailing
    // characters, because the whole number must be read as an unsigned 32-bit decimal.
    std::string_view number = kind.substr(4, kind.size() - 5);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value.type);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
      return Bad("not a value type: " + Escape(kind));
    }
    bytes = ParseHex(payload);
  } else {
    return Bad("unknown value kind \"" + Escape(kind) +
               "\" (use sz, dword, binary or hex(N))");
  }
  if (!bytes.ok()) return bytes.status();
  value.data = std::move(bytes.value());
  return value;
}

// "Name" = kind payload
Result<ValueEntry> ParseValueLine(std::string_view line) {
  // The caller has seen the opening quote at index 0. A quote inside a name must be written as
  // %HH, so the next quote ends the name, and `"" = ...` gives the empty, unnamed value.
  size_t close = line.find('"', 1);
  if (close == std::string_view::npos) return Bad("the value name has no closing quote");
  Result<std::string> name = Unescape(line.substr(1, close - 1));
  if (!name.ok()) return name.status();
  std::string_view rest = Trim(line.substr(close + 1));
  if (!rest.starts_with('=')) return Bad("expected \"=\" after the value name");
  rest = Trim(rest.substr(1));
  // The kind runs to the first space or tab. With none, the payload is empty: ParseHex takes that
  // as no bytes, so "binary" alone is an empty value, but sz refuses it.
  size_t space = rest.find_first_of(" \t");
  std::string_view kind = rest.substr(0, space);
  std::string_view payload = space == std::string_view::npos ? "" : Trim(rest.substr(space));
  return ParseData(std::move(name.value()), kind, payload);
}

// True only for non-empty data whose single zero byte is the last one. Data such as 61 00 62 00
// fails and is exported as hex(N), so its inner zero is kept.
bool IsText(const Bytes& data) {
  return !data.empty() && data.back() == 0 &&
         std::find(data.begin(), data.end() - 1, 0) == data.end() - 1;
}

}  // namespace

void WriteKeyEntry(std::ostream& out, const KeyEntry& key) {
  out << '[' << Escape(key.path.Full()) << "]\n";
  for (const ValueEntry& value : key.values) {
    out << '"' << Escape(value.name) << "\" = ";
    const Bytes& data = value.data;
    // A REG_SZ is written as sz, without its terminator, only when IsText holds, because ParseData
    // appends exactly one zero on import. Otherwise the hex(N) form keeps the bytes exactly as
    // they are.
    if (value.type == platform::REG_SZ && IsText(data)) {
      out << "sz \""
          << Escape(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1))
          << '"';
    } else if (value.type == platform::REG_DWORD && data.size() == 4) {
      // The four bytes are read little-endian and printed in decimal, so 2a 00 00 00 prints 42.
      // The top byte is widened to uint32_t first, so a byte of 0x80 or more does not overflow int
      // when shifted by 24. A REG_DWORD of any other size is written as hex(N).
      out << "dword "
          << (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
    } else if (value.type == platform::REG_BINARY) {
      out << "binary " << FormatHex(data.data(), data.size());
    } else {
      out << "hex(" << value.type << ") " << FormatHex(data.data(), data.size());
    }
    out << '\n';
  }
}

// Line numbers count every line, blank and comment lines included, so they match the file. The
// first fault returns at once and discards every key read so far.
Result<std::vector<KeyEntry>> ParseExchange(std::istream& in) {
  std::vector<KeyEntry> keys;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.starts_with('#')) continue;
    auto fail = [number](const Status& status) {
      return Status::Error(status.code(), "line " + std::to_string(number) + ": " +
                                              status.message());
    };
    if (line.starts_with('[')) {
      if (!line.ends_with(']')) return fail(Bad("a key line must end with \"]\""));
      Result<KeyPath> path = ParseKeyLine(line.substr(1, line.size() - 2));
      if (!path.ok()) return fail(path.status());
      // Each key line starts a new entry, even when the same path appeared before. The value lines
      // that follow attach to the last entry.
      keys.push_back({std::move(path.value()), {}});
    } else if (line.starts_with('"')) {
      if (keys.empty()) return fail(Bad("a value before the first [key] line"));
      Result<ValueEntry> value = ParseValueLine(line);
      if (!value.ok()) return fail(value.status());
      keys.back().values.push_back(std::move(value.value()));
    } else {
      return fail(Bad("expected a [key] line, a \"name\" = value line or a # comment"));
    }
  }
  // The loop ends on end of input as well as on a read error. Only bad() marks the read error,
  // which fails the whole parse instead of returning a shortened list.
  if (in.bad()) return Status::Error(platform::ERROR_READ_FAULT, "cannot read the input");
  return keys;
}

}  // namespace trvreg
