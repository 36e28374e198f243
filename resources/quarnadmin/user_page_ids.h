// The numbers of the user page's dialog and fields, shared by the page's
// template and its code.
#ifndef TREVALO_RESOURCES_QUARNADMIN_USER_PAGE_IDS_H_
#define TREVALO_RESOURCES_QUARNADMIN_USER_PAGE_IDS_H_

namespace quarnadmin {

// clang-format off
inline constexpr int kPageDialog    = 106;
inline constexpr int kUsernameField = 1000;
inline constexpr int kUidField      = 1002;
inline constexpr int kGidField      = 1003;
inline constexpr int kCommentField  = 1004;
inline constexpr int kHomeField     = 1005;
inline constexpr int kShellField    = 1006;
// clang-format on

}  // namespace quarnadmin

#endif  // TREVALO_RESOURCES_QUARNADMIN_USER_PAGE_IDS_H_
