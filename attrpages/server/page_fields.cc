// Fields to attributes and back.
#include "page_fields.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "page_extension.h"
#include "platform/codepage.h"
#include "platform/dialog.h"

namespace attrpages {

using namespace platform;

namespace {

// Goes through UTF-8 in both directions; ShowOne detects a lossy conversion by sending the result
// back through FromFieldText and comparing it with the stored string.
std::string ToFieldText(std::u16string_view text) { return Utf8ToCp1252(Utf16ToUtf8(text)); }

std::u16string FromFieldText(std::string_view text) { return Utf8ToUtf16(Cp1252ToUtf8(text)); }

// One value as the field shows it; *faithful false when writing that text
// back would not store the value as it is.
std::string ShowOne(const VARIANT& value, FieldKind kind, bool* faithful) {
  // An integer is shown in decimal and leaves *faithful as the caller set it.
  if (value.vt == VT_I4) return std::to_string(value.lVal);
  if (value.vt != VT_BSTR) {
    *faithful = false;  // nothing the page writes would give this value back
    return "";
  }
  std::u16string_view stored = BstrView(value.bstrVal);
  std::string text = ToFieldText(stored);
  // Text fields need an exact round trip to the stored UTF-16. Integer fields need ReadNumber's
  // own decimal form. For example, "0042" reads as 42 but "42" differs from "0042", so it is
  // unfaithful. "abc" reads as 0 and "0" differs from "abc".
  if (kind == FieldKind::kText ? FromFieldText(text) != stored : std::to_string(ReadNumber(text)) != text)
    *faithful = false;
  return text;
}

// A value, or several (one per line, never written back unedited).
std::string Show(const VARIANT& value, FieldKind kind, bool* faithful) {
  SAFEARRAY* array = nullptr;
  VARTYPE element = 0;
  // A value that is not an array makes VariantGetArray fail and is shown as a single value.
  if (FAILED(VariantGetArray(&value, &array, &element))) return ShowOne(value, kind, faithful);
  *faithful = false;
  std::string lines;
  // Only one-dimensional arrays of VARIANT are listed. Any other array gives an empty field, and
  // ApplyField never writes an empty field.
  if (element != VT_VARIANT || SafeArrayGetDim(array) != 1) return lines;
  // If the bound queries fail, low 0 and high -1 leave the loop empty.
  int32_t low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  for (int32_t i = low; i <= high; ++i) {
    ScopedVariant item;
    // An element that cannot be read is skipped and adds no line separator.
    if (FAILED(SafeArrayGetElement(array, &i, item.get()))) continue;
    if (!lines.empty()) lines += "\r\n";
    // Each element's own faithfulness is discarded because the whole list is already marked
    // unfaithful.
    bool ignored = true;
    lines += ShowOne(*item.get(), kind, &ignored);
  }
  return lines;
}

}  // namespace

void LoadField(IADs* object, HWND page, const PageField& field) {
  PageExtension* extension = ExtensionOfPage(page);
  // Drops the record from an earlier load first, so a failed Get below leaves no record for this
  // field.
  if (extension != nullptr) extension->shown().erase(field.id);
  ScopedVariant value;
  // With no record for the field, ApplyField treats it as editable and writes it whenever it is
  // not empty.
  if (FAILED(object->Get(field.attribute, value.get()))) return;
  ShownValue shown;
  shown.text = Show(*value.get(), field.kind, &shown.faithful);
  SetDlgItemText(page, field.id, shown.text);
  if (extension != nullptr) extension->shown()[field.id] = std::move(shown);
}

void ApplyField(IADs* object, HWND page, const PageField& field) {
  std::string text = GetDlgItemText(page, field.id);
  // An emptied field never clears or removes the attribute.
  if (text.empty()) return;
  if (PageExtension* extension = ExtensionOfPage(page)) {
    auto it = extension->shown().find(field.id);
    // Skips only an unfaithful value whose text is unchanged. For example, members "ann\r\nben"
    // loaded from two values stay two values unless the text is edited.
    if (it != extension->shown().end() && !it->second.faithful && it->second.text == text) return;
  }
  ScopedVariant value;
  if (field.kind == FieldKind::kInteger) {
    int32_t number = ReadNumber(text);
    // Zero covers both "0" and text with no leading digits such as "staff", so zero can never be
    // stored from the page.
    if (number == 0) return;
    value->vt = VT_I4;
    value->lVal = number;
  } else {
    std::u16string utf16 = FromFieldText(text);
    value->vt = VT_BSTR;
    // The whole field becomes one string with its line breaks, so lines typed into a multi-value
    // field are stored as a single value.
    value->bstrVal = SysAllocStringLen(utf16.data(), static_cast<uint32_t>(utf16.size()));
  }
  object->Put(field.attribute, *value.get());
}

int32_t ReadNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int64_t number = 0;
  // The limit is 2^31, so "-2147483648" negates exactly to the 32-bit minimum. The clamp also
  // keeps a long digit run from overflowing 64 bits.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    number = std::min(number * 10 + (text[at] - '0'), kLimit);
  }
  if (negative) return static_cast<int32_t>(-number);
  // Positive values stop at the 32-bit maximum. For example, "99999999999" gives 2147483647 and
  // "-99999999999" gives -2147483648.
  return static_cast<int32_t>(std::min<int64_t>(number, std::numeric_limits<int32_t>::max()));
}

}  // namespace attrpages
