// The parser's field table.
#include "trvcmn/parse_query.h"

void CFieldList::Add(std::string_view name, int32_t value) { fields_.emplace_back(name, value); }

// The first match wins among duplicate names; an absent name yields 0, like a stored 0.
int32_t CFieldList::Find(std::string_view name) const {
  for (const CField& field : fields_)
    if (field.name == name) return field.value;
  return 0;
}
