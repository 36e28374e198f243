// The message table of the system error codes. Programs show these texts
// and may compare them, so a text changes only with good reason. One row per
// code, sorted by code; every text ends in "\r\n".
#include "platform/system_messages.h"

#include <algorithm>
#include <iterator>

#include "platform/error_codes.h"

namespace platform {

namespace {

// One row of kMessages: a code and the text SystemMessageText hands back for it.
struct SystemMessage {
  // The key that the binary search in SystemMessageText compares against the looked-up code.
  uint32_t code;
  // A string literal with static storage, so the pointer returned to callers stays valid for the
  // program's whole life and must not be freed.
  const char* text;
};

// clang-format off
constexpr SystemMessage kMessages[] = {
  {ERROR_SUCCESS, "The operation succeeded.\r\n"},
  {ERROR_INVALID_FUNCTION, "This function cannot be used here.\r\n"},
  {ERROR_FILE_NOT_FOUND, "No file exists under the given name.\r\n"},
  {ERROR_PATH_NOT_FOUND, "A directory on the given path does not exist.\r\n"},
  {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open at the same time.\r\n"},
  {ERROR_ACCESS_DENIED, "Permission for this was refused.\r\n"},
  {ERROR_INVALID_HANDLE, "The handle given does not refer to an open object.\r\n"},
  {ERROR_NOT_ENOUGH_MEMORY, "Memory ran out before the operation could finish.\r\n"},
  {ERROR_BAD_FORMAT, "The program file has a layout that cannot be loaded.\r\n"},
  {ERROR_INVALID_DATA, "The data given is malformed.\r\n"},
  {ERROR_OUTOFMEMORY, "Too little memory was left to finish the operation.\r\n"},
  {ERROR_NO_MORE_FILES, "No further files match.\r\n"},
  {ERROR_WRITE_FAULT, "Writing to the device failed.\r\n"},
  {ERROR_READ_FAULT, "Reading from the device failed.\r\n"},
  {ERROR_GEN_FAILURE, "The device reported a failure.\r\n"},
  {ERROR_SHARING_VIOLATION, "Another process uses the file in a way that rules out this access.\r\n"},
  {ERROR_LOCK_VIOLATION, "Another process holds a lock on part of the file.\r\n"},
  {ERROR_HANDLE_EOF, "Reading went past the end of the file.\r\n"},
  {ERROR_NOT_SUPPORTED, "This operation is not supported.\r\n"},
  {ERROR_BAD_NETPATH, "The machine named in the path cannot be reached.\r\n"},
  {ERROR_FILE_EXISTS, "A file of that name is there already.\r\n"},
  {ERROR_INVALID_PARAMETER, "One of the arguments is not valid.\r\n"},
  {ERROR_OPEN_FAILED, "The file or device would not open.\r\n"},
  {ERROR_DISK_FULL, "No space is left on the disk.\r\n"},
  {ERROR_INSUFFICIENT_BUFFER, "The buffer given is too small for the data.\r\n"},
  {ERROR_INVALID_NAME, "The name of the file, directory or volume is malformed.\r\n"},
  {ERROR_MOD_NOT_FOUND, "The library was not found.\r\n"},
  {ERROR_PROC_NOT_FOUND, "The library has no entry point of that name.\r\n"},
  {ERROR_DIR_NOT_EMPTY, "The directory still holds entries.\r\n"},
  {ERROR_BAD_PATHNAME, "The path is malformed.\r\n"},
  {ERROR_ALREADY_EXISTS, "Something of that name exists already, so it cannot be created.\r\n"},
  {ERROR_FILENAME_EXCED_RANGE, "The file name or its extension is too long.\r\n"},
  {ERROR_MORE_DATA, "There is more data than the buffer holds.\r\n"},
  {ERROR_NO_MORE_ITEMS, "No more items are left.\r\n"},
  {ERROR_DIRECTORY, "The name given is not a directory.\r\n"},
  {ERROR_MR_MID_NOT_FOUND, "No message text exists for this code.\r\n"},
  {ERROR_NOACCESS, "Memory at an address given could not be reached.\r\n"},
  {ERROR_CANTOPEN, "A configuration key would not open.\r\n"},
  {ERROR_CANTREAD, "A configuration key could not be read.\r\n"},
  {ERROR_CANTWRITE, "A configuration key could not be written.\r\n"},
  {ERROR_REGISTRY_CORRUPT, "The configuration store is damaged.\r\n"},
  {ERROR_KEY_DELETED, "The configuration key has been deleted and can no longer be used.\r\n"},
  {ERROR_KEY_HAS_CHILDREN, "The key has subkeys or values, so it cannot become a link.\r\n"},
  {ERROR_DLL_INIT_FAILED, "A library's start-up routine failed.\r\n"},
  {ERROR_CANCELLED, "The operation was cancelled by the person running it.\r\n"},
  {ERROR_LOGON_FAILURE, "The user name or the password was not accepted.\r\n"},
  {ERROR_INTERNAL_DB_CORRUPTION, "Stored data is damaged, so the operation could not finish.\r\n"},
  {ERROR_INVALID_WINDOW_HANDLE, "The window handle does not name a window.\r\n"},
  {RPC_S_SERVER_UNAVAILABLE, "The server cannot be reached.\r\n"},
  {ERROR_RESOURCE_NAME_NOT_FOUND, "The library holds no resource of that name.\r\n"},
  {ERROR_OBJECT_ALREADY_EXISTS, "An object of that name is there already.\r\n"},
  {ERROR_DS_NO_ATTRIBUTE_OR_VALUE, "The directory holds no such attribute or value.\r\n"},
  {ERROR_DS_INVALID_ATTRIBUTE_SYNTAX, "The value does not fit the syntax of its directory attribute.\r\n"},
  {ERROR_DS_ATTRIBUTE_TYPE_UNDEFINED, "The directory schema defines no attribute of that name.\r\n"},
  {ERROR_DS_ATTRIBUTE_OR_VALUE_EXISTS, "The directory holds that attribute or value already.\r\n"},
  {ERROR_DS_BUSY, "The directory server is too busy to answer.\r\n"},
  {ERROR_DS_UNAVAILABLE, "The directory server is not available.\r\n"},
  {ERROR_DS_OBJ_CLASS_VIOLATION, "The change breaks a rule of the object's class.\r\n"},
  {ERROR_DS_CANT_ON_NON_LEAF, "This can only be done to an object without children.\r\n"},
  {ERROR_DS_CANT_ON_RDN, "This cannot be done to the attribute that names the object.\r\n"},
  {ERROR_DS_CANT_MOD_OBJ_CLASS, "The class of an existing object cannot be changed.\r\n"},
  {ERROR_DS_OPERATIONS_ERROR, "The directory server reported an operations error.\r\n"},
  {ERROR_DS_PROTOCOL_ERROR, "The directory server did not understand the request.\r\n"},
  {ERROR_DS_TIMELIMIT_EXCEEDED, "The request ran out of time.\r\n"},
  {ERROR_DS_SIZELIMIT_EXCEEDED, "The request asked for more entries than may be returned.\r\n"},
  {ERROR_DS_ADMIN_LIMIT_EXCEEDED, "The request went past a limit the administrator set.\r\n"},
  {ERROR_DS_COMPARE_FALSE, "The comparison came out false.\r\n"},
  {ERROR_DS_COMPARE_TRUE, "The comparison came out true.\r\n"},
  {ERROR_DS_AUTH_METHOD_NOT_SUPPORTED, "The directory server does not offer this way of signing in.\r\n"},
  {ERROR_DS_STRONG_AUTH_REQUIRED, "The directory server asks for a more secure way of signing in.\r\n"},
  {ERROR_DS_INAPPROPRIATE_AUTH, "This way of signing in does not suit the request.\r\n"},
  {ERROR_DS_AUTH_UNKNOWN, "The way of signing in is not known to the server.\r\n"},
  {ERROR_DS_REFERRAL, "The directory server referred the request to another server.\r\n"},
  {ERROR_DS_UNAVAILABLE_CRIT_EXTENSION, "The directory server lacks an extension the request needs.\r\n"},
  {ERROR_DS_CONFIDENTIALITY_REQUIRED, "The request needs an encrypted connection.\r\n"},
  {ERROR_DS_INAPPROPRIATE_MATCHING, "The attribute cannot be matched this way.\r\n"},
  {ERROR_DS_CONSTRAINT_VIOLATION, "The value breaks a constraint of the directory.\r\n"},
  {ERROR_DS_NO_SUCH_OBJECT, "The directory holds no object of that name.\r\n"},
  {ERROR_DS_ALIAS_PROBLEM, "An alias in the directory is broken.\r\n"},
  {ERROR_DS_INVALID_DN_SYNTAX, "The distinguished name is malformed.\r\n"},
  {ERROR_DS_IS_LEAF, "The object cannot have children.\r\n"},
  {ERROR_DS_ALIAS_DEREF_PROBLEM, "An alias in the directory could not be followed.\r\n"},
  {ERROR_DS_UNWILLING_TO_PERFORM, "The directory server refuses to do this.\r\n"},
  {ERROR_DS_LOOP_DETECT, "The directory server found a loop.\r\n"},
  {ERROR_DS_NAMING_VIOLATION, "The name breaks a naming rule of the directory.\r\n"},
  {ERROR_DS_OBJECT_RESULTS_TOO_LARGE, "The answer would be too large.\r\n"},
  {ERROR_DS_AFFECTS_MULTIPLE_DSAS, "The request would touch more than one directory server.\r\n"},
  {ERROR_DS_SERVER_DOWN, "The directory server cannot be reached.\r\n"},
  {ERROR_DS_LOCAL_ERROR, "The directory client failed on this machine.\r\n"},
  {ERROR_DS_ENCODING_ERROR, "The request could not be encoded.\r\n"},
  {ERROR_DS_DECODING_ERROR, "The server's answer could not be decoded.\r\n"},
  {ERROR_DS_FILTER_UNKNOWN, "The search filter is malformed.\r\n"},
  {ERROR_DS_PARAM_ERROR, "A directory call was given a bad argument.\r\n"},
  {ERROR_DS_NOT_SUPPORTED, "The directory client does not support this.\r\n"},
  {ERROR_DS_NO_RESULTS_RETURNED, "The directory server returned nothing.\r\n"},
  {ERROR_DS_CONTROL_NOT_FOUND, "The directory server does not support a control the request needs.\r\n"},
  {ERROR_DS_CLIENT_LOOP, "The directory client found referrals going round in a loop.\r\n"},
  {ERROR_DS_REFERRAL_LIMIT_EXCEEDED, "The request was referred too many times.\r\n"},
  {ERROR_DS_GENERIC_ERROR, "The directory service failed.\r\n"},
};
// clang-format on

constexpr bool SortedAndUnique() {
  // Each adjacent pair of rows is compared, starting at the second row; a table of zero or one
  // rows passes trivially.
  for (size_t i = 1; i < std::size(kMessages); ++i) {
    // Using >= rather than > makes a repeated code fail just as a row out of order does, so each
    // code maps to exactly one text.
    if (kMessages[i - 1].code >= kMessages[i].code) return false;
  }
  // Reached only when every pair rose strictly, which is the order std::lower_bound in
  // SystemMessageText relies on.
  return true;
}
// Evaluated at compile time, so a row added in the wrong place or a second row for a code breaks
// the build instead of making lookups silently miss rows.
static_assert(SortedAndUnique(), "codes sorted and unique");

}  // namespace

// A binary search over the sorted table: a code with a row gets its text, and any other code,
// including ones between or beyond the rows, gets null.
const char* SystemMessageText(uint32_t code) {
  // The comparator takes a row and a bare code, so no SystemMessage is built for the search; the
  // result is the first row whose code is not less than code. With rows coded 2, 3 and 5, looking
  // up 4 lands on the row for 5.
  auto row = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                              [](const SystemMessage& m, uint32_t c) { return m.code < c; });
  // End means code is above every row; a row with another code means code falls in a gap, as 4
  // does between 3 and 5 in the example above. Both give null.
  if (row == std::end(kMessages) || row->code != code) return nullptr;
  // The row's code equals the one asked for, so its text is returned as it is, "\r\n" included.
  return row->text;
}

}  // namespace platform
