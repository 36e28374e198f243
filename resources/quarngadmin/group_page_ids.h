// The numbers of the group page's dialog and fields, shared by the page's
// template and its code.
#ifndef TREVALO_RESOURCES_QUARNGADMIN_GROUP_PAGE_IDS_H_
#define TREVALO_RESOURCES_QUARNGADMIN_GROUP_PAGE_IDS_H_

namespace quarngadmin {

// clang-format off
inline constexpr int kPageDialog     = 106;
inline constexpr int kGroupnameField = 1000;
inline constexpr int kGidField       = 1002;
inline constexpr int kMembersField   = 1003;
// clang-format on

}  // namespace quarngadmin

#endif  // TREVALO_RESOURCES_QUARNGADMIN_GROUP_PAGE_IDS_H_
