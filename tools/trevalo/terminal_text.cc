// Conversions between the terminal's text and the toolkit's CP1252.
#include "terminal_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/codepage.h"

namespace trevalo {
namespace {

// An empty codeset, as ArgumentCodeset gives when nl_langinfo returns null, counts as ASCII.
bool IsAscii(const std::string& codeset) {
  return codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
         codeset == "US-ASCII";
}

bool IsUtf8(const std::string& codeset) { return codeset == "UTF-8" || codeset == "utf8"; }

// text from one encoding to another; nothing when iconv cannot.
std::optional<std::string> Convert(std::string_view text, const char* from, const char* to) {
  // iconv_open takes the target first; an unknown codeset yields nothing.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  // This is a copy, because iconv moves a non-const char pointer through its input.
  std::string in(text);
  char* in_at = in.data();
  size_t in_left = in.size();
  char chunk[256];
  bool ok = true;
  // The final call with no input flushes a stateful encoding's shift state.
  for (bool flushing = false;;) {
    char* out_at = chunk;
    size_t out_left = sizeof chunk;
    size_t done = flushing ? iconv(cd, nullptr, nullptr, &out_at, &out_left)
                           : iconv(cd, &in_at, &in_left, &out_at, &out_left);
    out.append(chunk, static_cast<size_t>(out_at - chunk));
    // E2BIG only means the chunk filled: its bytes are kept and the next call resumes at in_at.
    // Any other failure, such as an invalid or truncated sequence, drops the whole result.
    if (done != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;
    } else if (errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

// The CP1252 byte of every character above ASCII that CP1252 holds.
const std::map<char32_t, char>& Cp1252Bytes() {
  // Built once on first use by decoding each byte 0x80 to 0xFF; a byte that yields U+FFFD or more
  // than one UTF-16 unit gets no entry.
  static const std::map<char32_t, char> bytes = [] {
    std::map<char32_t, char> m;
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::string utf8 = platform::Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
      std::u16string utf16 = platform::Utf8ToUtf16(utf8);
      if (utf16.size() == 1 && utf16[0] != 0xFFFD) m.emplace(utf16[0], static_cast<char>(b));
    }
    return m;
  }();
  return bytes;
}

// The code point starting at utf8[*at] (valid UTF-8); moves *at past it.
char32_t NextCodePoint(std::string_view utf8, size_t* at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  unsigned char lead = byte(*at);
  // Valid UTF-8 is assumed, since ToToolkitText checks it first. For "é", C3 A9: there is one
  // extra byte, C3 & 0x1F is 3, and (3 << 6) | 0x29 is U+00E9.
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (byte(*at + i) & 0x3F);
  *at += 1 + extra;
  return cp;
}

}  // namespace

std::string ArgumentCodeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset ? codeset : "";
}

bool ToToolkitText(std::string_view text, const std::string& codeset, std::string* out,
                   std::string* error) {
  if (IsAscii(codeset)) {
    *out = std::string(text);
    return true;
  }
  std::string utf8;
  if (IsUtf8(codeset)) {
    utf8 = std::string(text);
  } else if (std::optional<std::string> converted = Convert(text, codeset.c_str(), "UTF-8")) {
    utf8 = std::move(*converted);
  }
  // A failed conversion leaves utf8 empty, which the second test catches.
  if (!platform::IsValidUtf8(utf8) || (utf8.empty() && !text.empty())) {
    *error = "\"" + std::string(text) + "\" is not valid " + codeset + " text";
    return false;
  }
  out->clear();
  for (size_t at = 0; at < utf8.size();) {
    size_t begin = at;
    char32_t cp = NextCodePoint(utf8, &at);
    // ASCII passes as is; the first character outside CP1252 stops the whole text.
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
      continue;
    }
    auto found = Cp1252Bytes().find(cp);
    if (found != Cp1252Bytes().end()) {
      out->push_back(found->second);
      continue;
    }
    std::string shown = utf8.substr(begin, at - begin);
    // The character goes back into the user's codeset for the message, or becomes "?" if it
    // cannot.
    if (!IsUtf8(codeset)) shown = Convert(shown, "UTF-8", codeset.c_str()).value_or("?");
    char number[16];
    // At least four hex digits: U+0436, or U+1F600 above the BMP.
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(cp));
    *error = "the character '" + shown + "' (" + number + ") cannot be searched";
    return false;
  }
  return true;
}

std::string Printable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
      out.push_back(' ');
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      out.push_back(' ');  // U+0080..U+009F
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string EscapeControls(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    auto c = static_cast<unsigned char>(ch);
    // Bytes, not characters, are tested, so UTF-8 continuation bytes from 0x80 to 0x9F are escaped
    // too; ESC becomes "\x1B".
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

}  // namespace trevalo
