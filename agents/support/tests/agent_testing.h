// What the agents' tests share: handles made of bytes, a small PDF, and a
// way to meet file permissions as a user does.
#ifndef TREVALO_AGENTS_SUPPORT_TESTS_AGENT_TESTING_H_
#define TREVALO_AGENTS_SUPPORT_TESTS_AGENT_TESTING_H_

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "trvcmn/object.h"

namespace agent_testing {

inline OBJECT_HANDLE* HandleOf(const std::string& bytes) {
  OBJECT_HANDLE* h = AllocObjectHandle(static_cast<uint32_t>(bytes.size()));
  std::memcpy(h->data, bytes.data(), bytes.size());
  return h;
}

inline std::string Bytes(const OBJECT_HANDLE* h) {
  return std::string(reinterpret_cast<const char*>(h->data), h->length);
}

// A one-page PDF with the text "Hello PDF", the title "Tiny" and the author
// "Pat".
inline const std::string kTinyPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
    "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
    "4 0 obj<</Length 40>>stream\nBT /F1 12 Tf 20 100 Td (Hello PDF) Tj ET\nendstream endobj\n"
    "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
    "6 0 obj<</Title(Tiny)/Author(Pat)>>endobj\n"
    "trailer<</Root 1 0 R/Info 6 0 R>>\n%%EOF\n";

// Root reads any folder: for the length of a test, this thread does not.
class WithoutOverridingPermissions {
 public:
  WithoutOverridingPermissions() { Set(false); }
  ~WithoutOverridingPermissions() { Set(true); }

 private:
  static void Set(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    const uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective = on ? (data[0].effective | (data[0].permitted & bits)) : (data[0].effective & ~bits);
    syscall(SYS_capset, &header, data);
  }
};

}  // namespace agent_testing

#endif  // TREVALO_AGENTS_SUPPORT_TESTS_AGENT_TESTING_H_
