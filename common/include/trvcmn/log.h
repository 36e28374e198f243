// The program's log file, shared by all code of the search toolkit.
//
// Every process that loads trvcmn has one log, "<TITLE>.LOG" in the
// configured "LoggingDirectory", else in the user's private runtime folder
// (none when the user has none), TITLE being the host program's file name in
// upper case up to its first ".". Only a regular file of the user is
// written. Processes of one program share it and each append
// is whole. The file gets a header before the process's first text and a
// footer when trvcmn is unloaded.
//
// A log entry is three appends: the prefix (trvcmn/log_stamp.h), the
// message, "\n"; WriteLogEntry writes them. Callers decide whether to log;
// neither function looks at a switch.
#ifndef TREVALO_TRVCMN_LOG_H_
#define TREVALO_TRVCMN_LOG_H_

#include <string>

#include "trvcmn/export.h"

// Formats by printf rules and appends the text exactly as formatted (no line
// end is added), however long it is. May be called from any thread.
TRVCMN_EXPORT void WriteToLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes one log entry of the code unit `unit` from call site `line`, its
// message formatted by printf rules.
TRVCMN_EXPORT void WriteLogEntry(const char* unit, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Where this process's log is written (the file appears with the first
// text); empty while trvcmn is not started. A program that watches folders
// uses it to tell its own writes from the user's.
TRVCMN_EXPORT std::string LogFilePath();

#endif  // TREVALO_TRVCMN_LOG_H_
