// Texts of the system message table for the codes the directory tools meet.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/error_text.h"

namespace platform {
namespace {

struct Message {
  uint32_t code;
  const char* text;
};

// System error codes (facility WIN32) and their texts. The texts are the
// system's own, shown to administrators; keep them as they are. Sorted by
// code.
// clang-format off
constexpr Message kWin32Messages[] = {
    {2,    "The system cannot find the file specified."},
    {3,    "The system cannot find the path specified."},
    {5,    "Access is denied."},
    {6,    "The handle is invalid."},
    {8,    "Not enough storage is available to process this command."},
    {14,   "Not enough storage is available to complete this operation."},
    {53,   "The network path was not found."},
    {87,   "The parameter is incorrect."},
    {1223, "The operation was canceled by the user."},
    {1326, "The user name or password is incorrect."},
    {1722, "The RPC server is unavailable."},
    {5010, "The object already exists."},
    {8202, "The specified directory service attribute or value does not exist."},
    {8203, "The attribute syntax specified to the directory service is invalid."},
    {8204, "The attribute type specified to the directory service is not defined."},
    {8205, "The specified directory service attribute or value already exists."},
    {8206, "The directory service is busy."},
    {8207, "The directory service is unavailable."},
    {8212, "The requested operation did not satisfy one or more constraints associated with the class of the object."},
    {8213, "The directory service can perform the requested operation only on a leaf object."},
    {8214, "The directory service cannot perform the requested operation on the RDN attribute of an object."},
    {8215, "The directory service detected an attempt to modify the object class of an object."},
    {8224, "An operations error occurred."},
    {8225, "A protocol error occurred."},
    {8226, "The time limit for this request was exceeded."},
    {8227, "The size limit for this request was exceeded."},
    {8228, "The administrative limit for this request was exceeded."},
    {8229, "The compare response was false."},
    {8230, "The compare response was true."},
    {8231, "The requested authentication method is not supported by the server."},
    {8232, "A more secure authentication method is required for this server."},
    {8233, "Inappropriate authentication."},
    {8234, "The authentication mechanism is unknown."},
    {8235, "A referral was returned from the server."},
    {8236, "The server does not support the requested critical extension."},
    {8237, "This request requires a secure connection."},
    {8238, "Inappropriate matching."},
    {8239, "A constraint violation occurred."},
    {8240, "There is no such object on the server."},
    {8241, "There is an alias problem."},
    {8242, "An invalid dn syntax has been specified."},
    {8243, "The object is a leaf object."},
    {8244, "There is an alias dereferencing problem."},
    {8245, "The server is unwilling to process the request."},
    {8246, "A loop has been detected."},
    {8247, "There is a naming violation."},
    {8248, "The result set is too large."},
    {8249, "The operation affects multiple DSAs"},
    {8250, "The server is not operational."},
    {8251, "A local error has occurred."},
    {8252, "An encoding error has occurred."},
    {8253, "A decoding error has occurred."},
    {8254, "The search filter cannot be recognized."},
    {8255, "One or more parameters are illegal."},
    {8256, "The specified method is not supported."},
    {8257, "No results were returned."},
    {8258, "The specified control is not supported by the server."},
    {8259, "A referral loop was detected by the client."},
    {8260, "The preset referral limit was exceeded."},
    {8341, "A directory service error has occurred."},
};

// Generic COM codes outside facility WIN32. Sorted by code.
constexpr Message kComMessages[] = {
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000FFFF, "Catastrophic failure"},
    {0x80040154, "Class not registered"},
};
// clang-format on

template <size_t N>
constexpr bool SortedUnique(const Message (&table)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (table[i - 1].code >= table[i].code) return false;
  return true;
}
static_assert(SortedUnique(kWin32Messages));
static_assert(SortedUnique(kComMessages));

template <size_t N>
const char* Find(const Message (&table)[N], uint32_t code) {
  auto it = std::lower_bound(std::begin(table), std::end(table), code,
                             [](const Message& m, uint32_t c) { return m.code < c; });
  return it != std::end(table) && it->code == code ? it->text : nullptr;
}

}  // namespace

std::optional<std::string> SystemErrorText(HRESULT code) {
  uint32_t bits = static_cast<uint32_t>(code);
  const char* text = nullptr;
  if ((bits & 0xFFFF0000u) == 0x80070000u) {
    text = Find(kWin32Messages, bits & 0xFFFFu);
  } else if (bits < 0x10000u && bits != 0) {
    text = Find(kWin32Messages, bits);  // a bare system error code
  } else {
    text = Find(kComMessages, bits);
  }
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace platform
