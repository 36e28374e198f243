// Attribute values between LDAP's bytes and VARIANTs or ADSVALUEs.
#include <charconv>
#include <cstring>

#include "adsi_internal.h"
#include "platform/codepage.h"

namespace platform::adsi {
namespace {

// One value as a scalar VARIANT (or a byte array).
HRESULT ValueToVariant(ValueKind kind, const std::string& value, VARIANT* out) {
  // Resetting out first means every early error return leaves it as an empty VARIANT, with nothing
  // for the caller to clear.
  VariantInit(out);
  switch (kind) {
    case ValueKind::kInteger: {
      int32_t number = 0;
      // from_chars must consume the whole string and fit in 32 bits. "42" gives 42, but "42x",
      // "+42", " 42", "" and "2147483648" all fail and are refused as unconvertible.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (ec != std::errc() || end != value.data() + value.size()) return E_ADS_CANT_CONVERT_DATATYPE;
      out->vt = VT_I4;
      out->lVal = number;
      return S_OK;
    }
    case ValueKind::kBoolean:
      // Only the exact upper-case spellings are accepted, so "true" or "1" is refused rather than
      // read as a boolean.
      if (value != "TRUE" && value != "FALSE") return E_ADS_CANT_CONVERT_DATATYPE;
      out->vt = VT_BOOL;
      out->boolVal = value == "TRUE" ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case ValueKind::kOctets: {
      // An empty value still gets a zero-length byte array, and the copy below is skipped for it.
      SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(value.size()));
      if (bytes == nullptr) return E_OUTOFMEMORY;
      if (!value.empty()) std::memcpy(bytes->pvData, value.data(), value.size());
      out->vt = VT_ARRAY | VT_UI1;
      out->parray = bytes;
      return S_OK;
    }
    // Strings and DNs break out of the switch and take the BSTR path after it.
    case ValueKind::kString:
    case ValueKind::kDn:
      break;
  }
  BSTR text = SysAllocStringUtf8(value);
  if (text == nullptr) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = text;
  return S_OK;
}

// A scalar or byte-array VARIANT as one LDAP value.
HRESULT ScalarToValue(const VARIANT& value, std::string* out) {
  // The inverse of the encoding in ValueToVariant: numbers become decimal text and booleans become
  // TRUE or FALSE. A single VT_UI1 byte is written as its decimal number, so 200 becomes "200",
  // not one raw byte.
  switch (value.vt) {
    case VT_BSTR: *out = BstrToUtf8(value.bstrVal); return S_OK;
    case VT_I4: *out = std::to_string(value.lVal); return S_OK;
    case VT_UI1: *out = std::to_string(value.bVal); return S_OK;
    // Any non-zero boolVal counts as true, not just VARIANT_TRUE.
    case VT_BOOL: *out = value.boolVal ? "TRUE" : "FALSE"; return S_OK;
    case VT_ARRAY | VT_UI1: {
      SAFEARRAY* bytes = nullptr;
      VARTYPE element = VT_EMPTY;
      if (HRESULT hr = VariantGetArray(&value, &bytes, &element); FAILED(hr)) return hr;
      // Only the first dimension's element count is copied, one byte per element. VariantToValues
      // checks parray for null before it calls this.
      out->assign(static_cast<const char*>(bytes->pvData), bytes->rgsabound[0].cElements);
      return S_OK;
    }
    default: return E_ADS_CANT_CONVERT_DATATYPE;
  }
}

std::string WideToUtf8(const OLECHAR* text) {
  // A null pointer gives an empty value. Otherwise the text is read up to its terminating zero.
  return text == nullptr ? "" : Utf16ToUtf8(std::u16string_view(text));
}

}  // namespace

// A single value comes back as a scalar unless as_array is set. Two or more values, or any count
// when as_array is set, come back as a VARIANT array. No values means the property is reported
// missing and out stays empty.
HRESULT ValuesToVariant(const AttributeType& type, const Values& values, bool as_array, VARIANT* out) {
  VariantInit(out);
  if (values.empty()) return E_ADS_PROPERTY_NOT_FOUND;
  if (values.size() == 1 && !as_array) return ValueToVariant(type.kind, values[0], out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<uint32_t>(values.size()));
  if (array == nullptr) return E_OUTOFMEMORY;
  // Elements are converted straight into the array's storage.
  auto* items = static_cast<VARIANT*>(array->pvData);
  for (size_t i = 0; i < values.size(); ++i) {
    HRESULT hr = ValueToVariant(type.kind, values[i], &items[i]);
    if (FAILED(hr)) {
      // On the first failed element, the partly filled array is destroyed and out is left empty.
      SafeArrayDestroy(array);
      return hr;
    }
  }
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}

// VT_EMPTY yields no values and succeeds. A scalar or a byte array yields one value, and any other
// array yields one value per element.
HRESULT VariantToValues(const VARIANT& value, Values* out) {
  out->clear();
  if (value.vt == VT_EMPTY) return S_OK;
  // A byte array is one octet value, not a list of single-byte values.
  if (!(value.vt & VT_ARRAY) || value.vt == (VT_ARRAY | VT_UI1)) {
    // This check has to come first, because ScalarToValue reads through parray for a byte array.
    if (value.vt & VT_ARRAY && value.parray == nullptr) return E_ADS_BAD_PARAMETER;
    std::string one;
    HRESULT hr = ScalarToValue(value, &one);
    if (SUCCEEDED(hr)) out->push_back(std::move(one));
    return hr;
  }
  if (value.parray == nullptr) return E_ADS_BAD_PARAMETER;
  // The element type is the array's own: one that disagrees with the tag is
  // refused before any element is read.
  SAFEARRAY* elements = nullptr;
  VARTYPE element = VT_EMPTY;
  if (HRESULT hr = VariantGetArray(&value, &elements, &element); FAILED(hr)) return hr;
  const SAFEARRAY& array = *elements;
  for (uint32_t i = 0; i < array.rgsabound[0].cElements; ++i) {
    // Elements are reached by stepping cbElements bytes at a time, and only the first dimension is
    // walked.
    const char* slot = static_cast<const char*>(array.pvData) + size_t{i} * array.cbElements;
    VARIANT item;
    VariantInit(&item);
    if (element == VT_VARIANT) {
      // This is a bitwise copy that is never cleared, so whatever the element owns stays with the
      // array. A nested VARIANT array is refused.
      item = *reinterpret_cast<const VARIANT*>(slot);
      if (item.vt == (VT_ARRAY | VT_VARIANT)) return E_ADS_CANT_CONVERT_DATATYPE;
    } else {
      item.vt = element;
      std::memcpy(&item.lVal, slot, array.cbElements);  // the union starts with every member
    }
    std::string one;
    HRESULT hr = ScalarToValue(item, &one);
    // A failure returns at once, and out keeps the values converted before it.
    if (FAILED(hr)) return hr;
    out->push_back(std::move(one));
  }
  return S_OK;
}

// A zero count with a null pointer is allowed and yields no values. On an error, out keeps the
// values already appended.
HRESULT AdsValuesToValues(const ADSVALUE* values, uint32_t count, Values* out) {
  out->clear();
  if (count > 0 && values == nullptr) return E_ADS_BAD_PARAMETER;
  for (uint32_t i = 0; i < count; ++i) {
    const ADSVALUE& v = values[i];
    switch (v.dwType) {
      // All five string types are read through the same union member.
      case ADSTYPE_DN_STRING:
      case ADSTYPE_CASE_EXACT_STRING:
      case ADSTYPE_CASE_IGNORE_STRING:
      case ADSTYPE_PRINTABLE_STRING:
      case ADSTYPE_NUMERIC_STRING:
        out->push_back(WideToUtf8(v.CaseIgnoreString));
        break;
      case ADSTYPE_BOOLEAN: out->push_back(v.Boolean ? "TRUE" : "FALSE"); break;
      // The directory's integers are signed 32-bit numbers.
      case ADSTYPE_INTEGER: out->push_back(std::to_string(static_cast<int32_t>(v.Integer))); break;
      case ADSTYPE_OCTET_STRING:
        // A zero length with a null pointer gives an empty value.
        if (v.OctetString.dwLength > 0 && v.OctetString.lpValue == nullptr) return E_ADS_BAD_PARAMETER;
        out->emplace_back(reinterpret_cast<const char*>(v.OctetString.lpValue), v.OctetString.dwLength);
        break;
      default: return E_ADS_CANT_CONVERT_DATATYPE;
    }
  }
  return S_OK;
}

// Everything lives in one allocation: the ADSVALUE array, then the string and octet bytes it
// points to. Two strings "ab" and "c" need 2 * sizeof(ADSVALUE) + (3 + 2) * sizeof(OLECHAR) bytes,
// and one FreeADsMem releases it all.
HRESULT ValuesToAdsValues(const AttributeType& type, const Values& values, ADSVALUE** out) {
  *out = nullptr;
  std::vector<std::u16string> wide;
  size_t size = values.size() * sizeof(ADSVALUE);
  for (const auto& v : values) {
    if (type.kind == ValueKind::kString || type.kind == ValueKind::kDn) {
      // Strings are converted in this sizing pass and reused in the copy pass, so the bytes
      // counted and the bytes written always agree.
      wide.push_back(Utf8ToUtf16(v));
      size += (wide.back().size() + 1) * sizeof(OLECHAR);
    } else if (type.kind == ValueKind::kOctets) {
      size += v.size();
    }
  }
  // The bound exists because AllocADsMem takes a 32-bit size.
  if (size > UINT32_MAX) return E_OUTOFMEMORY;
  // With no values the size is zero, so one byte is requested to get a non-null block.
  auto* block = static_cast<char*>(AllocADsMem(static_cast<uint32_t>(size == 0 ? 1 : size)));
  if (block == nullptr) return E_OUTOFMEMORY;
  auto* items = reinterpret_cast<ADSVALUE*>(block);
  char* payload = block + values.size() * sizeof(ADSVALUE);
  size_t next_wide = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    ADSVALUE& item = items[i];
    item.dwType = AdsTypeOf(type.kind);
    switch (type.kind) {
      case ValueKind::kInteger: {
        int32_t number = 0;
        auto [end, ec] = std::from_chars(values[i].data(), values[i].data() + values[i].size(), number);
        if (ec != std::errc() || end != values[i].data() + values[i].size()) {
          // A bad number frees the whole block, and *out stays null.
          FreeADsMem(block);
          return E_ADS_CANT_CONVERT_DATATYPE;
        }
        // -1 is stored as the bit pattern 0xFFFFFFFF.
        item.Integer = static_cast<uint32_t>(number);
        break;
      }
      // Anything other than "TRUE" silently becomes 0 here, unlike ValueToVariant, which refuses
      // it.
      case ValueKind::kBoolean: item.Boolean = values[i] == "TRUE" ? 1 : 0; break;
      case ValueKind::kOctets:
        item.OctetString.dwLength = static_cast<uint32_t>(values[i].size());
        item.OctetString.lpValue = reinterpret_cast<uint8_t*>(payload);
        std::memcpy(payload, values[i].data(), values[i].size());
        payload += values[i].size();
        break;
      case ValueKind::kString:
      case ValueKind::kDn: {
        const std::u16string& w = wide[next_wide++];
        item.CaseIgnoreString = reinterpret_cast<OLECHAR*>(payload);
        // The terminating zero is copied too, matching the + 1 counted in the sizing pass.
        std::memcpy(payload, w.c_str(), (w.size() + 1) * sizeof(OLECHAR));
        payload += (w.size() + 1) * sizeof(OLECHAR);
        break;
      }
    }
  }
  *out = items;
  return S_OK;
}

// Each Mod holds its own copies of the name and values. The bervals point into those strings, and
// pointers point at the bervals. pointers is filled only after bervals is complete, because a
// push_back could move earlier bervals. The unique_ptr keeps each Mod at a fixed address while
// mods_ grows.
void ModList::Add(int op, const std::string& name, const Values& values) {
  auto mod = std::make_unique<Mod>();
  mod->name = name;
  mod->values = values;
  for (auto& v : mod->values) mod->bervals.push_back({v.size(), v.data()});
  for (auto& b : mod->bervals) mod->pointers.push_back(&b);
  mod->pointers.push_back(nullptr);
  // LDAP_MOD_BVALUES sends each value as bytes with an explicit length, so octet values can
  // contain zero bytes.
  mod->mod.mod_op = op | LDAP_MOD_BVALUES;
  mod->mod.mod_type = mod->name.data();
  // A delete without values removes the whole attribute.
  mod->mod.mod_bvalues = mod->values.empty() && op == LDAP_MOD_DELETE ? nullptr : mod->pointers.data();
  mods_.push_back(std::move(mod));
}

// The null-terminated list is rebuilt on every call. The returned pointer stays valid only until
// the next get() or Add() call, or the ModList's destruction.
LDAPMod** ModList::get() {
  list_.clear();
  for (auto& m : mods_) list_.push_back(&m->mod);
  list_.push_back(nullptr);
  return list_.data();
}

std::map<std::string, std::pair<std::string, Values>> EntryAttributes(LDAP* ld, LDAPMessage* entry) {
  std::map<std::string, std::pair<std::string, Values>> attributes;
  BerElement* ber = nullptr;
  for (char* name = ldap_first_attribute(ld, entry, &ber); name != nullptr;
       name = ldap_next_attribute(ld, entry, ber)) {
    // Entries are keyed by Fold(name) but keep the name as the entry spelled it. Names that fold
    // to the same key share one slot: the last spelling wins and the values accumulate.
    auto& slot = attributes[Fold(name)];
    slot.first = name;
    berval** values = ldap_get_values_len(ld, entry, name);
    for (size_t i = 0; values != nullptr && values[i] != nullptr; ++i)
      slot.second.emplace_back(values[i]->bv_val, values[i]->bv_len);
    ldap_value_free_len(values);
    ldap_memfree(name);
  }
  // The BerElement is released once, after the walk, and only if one was handed out.
  if (ber != nullptr) ber_free(ber, 0);
  return attributes;
}

}  // namespace platform::adsi
