// CLogFile: the process's log file, its header and footer, and the named
// lock its writers share.
#ifndef TREVALO_TRVCMN_LOG_FILE_H_
#define TREVALO_TRVCMN_LOG_FILE_H_

#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/unique_fd.h"

namespace trvcmn {

// A lock named across the processes of the user: an advisory lock on a file
// of that name in the user's runtime directory, plus an in-process mutex
// for the threads of this process. The kernel drops it with its holder, so
// a crashed process never leaves it held. When the runtime directory cannot
// be had, only the threads of this process are serialised.
class NamedLock final {
 public:
  explicit NamedLock(const std::string& name);
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  void lock();
  void unlock();

 private:
  std::mutex threads_;
  platform::UniqueFd file_;
};

// The log file of this process. The file is created by the first write,
// which writes the header first; a process that never writes leaves none.
class CLogFile final {
 public:
  // Chooses the path and the lock name, records the directory as "Temp
  // Directory" and deletes a file left at the path by an earlier process.
  // REQUIRES: resources outlives this object.
  explicit CLogFile(const platform::ResourceSource& resources);
  // Writes the footer when the header was written.
  ~CLogFile();
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Appends bytes as they are. A failing append is shown in a message box
  // and the text is lost; when the file cannot even be created, texts are
  // dropped silently.
  void Write(const char* bytes, size_t length);
  // Formats (printf rules, any length) and writes.
  void WriteV(const char* format, va_list args);

  const std::string& path() const { return path_; }
  const std::string& mutex_name() const { return mutex_name_; }

 private:
  struct Names {
    std::string path;
    std::string mutex_name;
  };
  static Names ChooseNames();
  CLogFile(const platform::ResourceSource& resources, Names names);

  // Appends a formatted line and the line end: header and footer lines.
  void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool EnsureFile();
  // 0 on success, else the file failure cause (1-14) of the failed step.
  int Append(const std::string& text);
  void ShowFailure(int cause);
  void RefreshDateTime();
  void WriteHeader();
  void WriteFooter();

  const platform::ResourceSource& resources_;
  std::string path_;
  std::string mutex_name_;
  NamedLock lock_;
  // Serialises the header against this process's other writers, so that it
  // is written once and before their texts.
  std::mutex header_mutex_;
  bool header_written_ = false;
  std::vector<char> date_text_;
  std::vector<char> time_text_;
};

// Formats like vsnprintf into a text of any length: the buffer starts at the
// format's length plus 512 bytes and grows to what the text needs.
std::string FormatText(const char* format, va_list args);

}  // namespace trvcmn

#endif  // TREVALO_TRVCMN_LOG_FILE_H_
