// The property pages of a directory object, found as the directory
// administration tool finds them: the object's class names a display
// specifier in the container of the user's language, whose
// adminPropertyPages values ("<order>,{class identifier}[,…]") name the
// page servers; each server is created by class identifier, initialised
// with a selection naming the object and asked for its pages.
#ifndef TREVALO_TOOLS_QUARN_PROPS_OBJECT_PAGES_H_
#define TREVALO_TOOLS_QUARN_PROPS_OBJECT_PAGES_H_

#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/property_sheet.h"
#include "platform/status.h"

namespace quarnprops {

// The page servers' class identifiers in an adminPropertyPages list, in
// page order; values that do not parse are left out.
std::vector<platform::GUID> PageClassesOf(const std::vector<std::string>& values);

// The object at path (LDAP://…) with its pages. REQUIRES: COM initialised
// on the calling thread.
struct ObjectPages {
  std::string name;        // what the sheet's caption shows, «Jane Doe»
  std::string class_name;  // «user»
  platform::SheetPages pages;
};

// Fails, with a message naming the object, when the object cannot be read,
// when its class has no display specifier or no pages in it, or when none
// of the named servers is registered or gives a page. The caller hands the
// pages to PropertySheet (or destroys them).
platform::Result<ObjectPages> LoadObjectPages(const std::string& path);

}  // namespace quarnprops

#endif  // TREVALO_TOOLS_QUARN_PROPS_OBJECT_PAGES_H_
