// Finding a running process by its program's name, and the system's text
// for an error code.
#ifndef TREVALO_TRVCMN_PROCESS_LOOKUP_H_
#define TREVALO_TRVCMN_PROCESS_LOOKUP_H_

#include <string>

#include "trvcmn/export.h"

// Makes lookups possible: call once, from one thread, before the first.
TRVCMN_EXPORT void GetProcHandleFromNameInit();

// The first process, in ascending id order, among the calling user's own
// whose program file name, cut before its last ".", equals name ignoring
// letter case ("front" finds a running "FRONT.EXE"; "FRONT.EXE" finds
// nothing; a program without "." matches no name but ""). Processes that
// cannot be opened are passed over. Null when none matches, and before
// GetProcHandleFromNameInit or after GetProcHandleFromNameDeinit.
//
// The handle is the caller's: a platform::Process* (platform/process.h)
// that holds a pidfd to the process. Release it with CloseProcHandle.
TRVCMN_EXPORT void* GetProcHandleFromName(const std::string& name);

// Releases a handle from GetProcHandleFromName; null is ignored.
TRVCMN_EXPORT void CloseProcHandle(void* handle);

// Ends lookups until GetProcHandleFromNameInit is called again.
TRVCMN_EXPORT void GetProcHandleFromNameDeinit();

// The system's message text for code, ending in "\r\n": 0 and the text, or
// ERROR_MR_MID_NOT_FOUND (317) and "" when the code has no message (also
// left as the thread's last error).
TRVCMN_EXPORT int GetSystemErrorString(int code, std::string* text);

#endif  // TREVALO_TRVCMN_PROCESS_LOOKUP_H_
