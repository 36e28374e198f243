// The page's fields and the attributes they stand for: loading a stored
// value into a field and putting a field's text back, shared by the pages.
//
// The fields hold 8-bit text (CP1252); the directory holds UTF-16. A value
// the page can show as it is (text CP1252 can spell, one integer) is
// written back whenever its field is not empty, edited or not. A value it
// cannot show as it is (characters CP1252 lacks, several values, a text
// where a number belongs) is written only when the administrator changed
// its field, so an apply never alters a value nobody edited. Fields are
// read whole, however long.
#ifndef TREVALO_ATTRPAGES_SERVER_PAGE_FIELDS_H_
#define TREVALO_ATTRPAGES_SERVER_PAGE_FIELDS_H_

#include <cstdint>
#include <string_view>

#include "platform/adsi.h"
#include "platform/ui_types.h"

namespace attrpages {

enum class FieldKind {
  kText = 0,     // one string value
  kInteger = 1,  // a 32-bit integer, read as the runtime's atol reads
};

struct PageField {
  int id;
  const char16_t* attribute;
  FieldKind kind;
};

// Fills the field with the attribute's value (a text as it is, an integer
// in decimal, several values one per line); leaves it empty when the
// object has no such attribute.
void LoadField(platform::IADs* object, platform::HWND page, const PageField& field);

// Puts the field's text as the attribute's value, for the next SetInfo.
// Skipped: an empty field; a value the page could not show as it is and
// that nobody edited; an integer field that reads as 0.
void ApplyField(platform::IADs* object, platform::HWND page, const PageField& field);

// The runtime's atol on 32 bits: leading white space, one optional sign,
// decimal digits up to the first other character; no digits read as 0,
// and a number past the 32-bit range stops at its end of the range.
int32_t ReadNumber(std::string_view text);

}  // namespace attrpages

#endif  // TREVALO_ATTRPAGES_SERVER_PAGE_FIELDS_H_
