// The log file: path and lock naming, header and footer, whole appends
// serialised across the processes of one program.
#include "log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>

#include "message_format.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/write_all.h"
#include "resources/trvcmn_strings.h"
#include "trvcmn/config.h"
#include "trvcmn/log.h"
#include "trvcmn/log_stamp.h"
#include "trevalo/version.h"
#include "trvcmn_app.h"

#ifndef TREVALO_BUILD_TIME
#error "TREVALO_BUILD_TIME must be defined by the build"
#endif

namespace trvcmn {

namespace {

constexpr size_t kFormatSlack = 512;
constexpr size_t kGrowthStep = 64;
constexpr char kExtension[] = ".LOG";
constexpr char kLineEnd[] = "\r\n";
constexpr char kMutexSuffix[] = " TRVCMN CD-ROM LogFile mutex";
// The title when the host program's name cannot be had.
constexpr char kFallbackTitle[] = "TRV_CDROM.LOG";

// A configured directory may be shared with other users, who could plant a
// link, a FIFO (an open that never returns, with the log lock held) or a
// file of their own at the log's path: links are not followed, opens do not
// wait, and only a regular file of ours is used.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr mode_t kLogMode = 0600;

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string CutAtFirstDot(const std::string& text) { return text.substr(0, text.find('.')); }

// The file failure cause (string ids 1-14) that an errno stands for.
int CauseFromErrno(int error) {
  switch (error) {
    case ENOENT: return 2;                                      // not found
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;      // bad path
    case EMFILE: case ENFILE: return 4;                         // too many open files
    case EACCES: case EPERM: case EROFS: case EISDIR: return 5; // access denied
    case EBADF: return 6;                                       // invalid file
    case ESPIPE: case EOVERFLOW: return 9;                      // bad seek
    case EIO: return 10;                                        // hardware I/O
    case ETXTBSY: case EBUSY: return 11;                        // sharing violation
    case EAGAIN: return 12;                                     // lock violation
    case ENOSPC: case EDQUOT: case EFBIG: return 13;            // disk full
    default: return 1;                                          // generic
  }
}

// Opens the log with flags; invalid, with errno set, unless it is a regular
// file of this user. *opened, when given, receives the file's status.
platform::UniqueFd OpenLog(const std::string& path, int flags, struct stat* opened = nullptr) {
  platform::UniqueFd fd(::open(path.c_str(), flags | kOpenFlags, kLogMode));
  if (!fd.valid()) return fd;
  struct stat local;
  struct stat& st = opened != nullptr ? *opened : local;
  if (::fstat(fd.get(), &st) != 0) return platform::UniqueFd();
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    errno = EACCES;
    return platform::UniqueFd();
  }
  return fd;
}

// Where the log goes when none is configured: the user's private runtime
// folder, never a shared temporary one. Empty when the user has none: then
// nothing is logged.
std::string DefaultLogDirectory() {
  platform::Result<std::string> runtime = platform::GetRuntimeDirectory();
  return runtime.ok() ? *runtime : std::string();
}

// Fills text with the current local date or time in the user's locale's
// default form, growing the buffer while it is too small.
void FormatNow(const char* format, const std::tm& now, locale_t locale, std::vector<char>& text) {
  if (text.empty()) text.resize(kGrowthStep);
  // strftime answers 0 when the text does not fit; a format that yields
  // nothing at all stops at a generous bound.
  auto format_into = [&](std::vector<char>& out) {
    return locale != static_cast<locale_t>(0)
               ? strftime_l(out.data(), out.size(), format, &now, locale)
               : std::strftime(out.data(), out.size(), format, &now);
  };
  while (format_into(text) == 0 && text.size() < 4096) {
    text.resize(text.size() + kGrowthStep);
  }
}

}  // namespace

std::string FormatText(const char* format, va_list args) {
  std::string text(std::strlen(format) + kFormatSlack, '\0');
  va_list again;
  va_copy(again, args);
  int needed = std::vsnprintf(text.data(), text.size(), format, args);
  if (needed < 0) {
    va_end(again);
    return {};
  }
  if (static_cast<size_t>(needed) >= text.size()) {
    text.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
  }
  va_end(again);
  text.resize(static_cast<size_t>(needed));
  return text;
}

NamedLock::NamedLock(const std::string& name) {
  platform::Result<std::string> dir = platform::GetRuntimeDirectory();
  if (!dir.ok()) return;
  file_.reset(::open((*dir + name).c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600));
}

void NamedLock::lock() {
  threads_.lock();
  if (!file_.valid()) return;
  while (::flock(file_.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
}

void NamedLock::unlock() {
  if (file_.valid()) ::flock(file_.get(), LOCK_UN);
  threads_.unlock();
}

CLogFile::Names CLogFile::ChooseNames() {
  std::string exe = platform::GetModuleFileName(nullptr);
  std::string title = kFallbackTitle;
  std::string mutex_title;
  if (!exe.empty()) {
    title = UpperAscii(exe.substr(exe.rfind('/') + 1));
    mutex_title = CutAtFirstDot(title);
  }
  std::string dir;
  if (!GetRegValue(kConfigRoot, "LoggingDirectory", dir)) dir = DefaultLogDirectory();
  SetRegValue(kConfigRoot, "Temp Directory", dir);
  // The directory is a prefix used as it stands: a configured one must end
  // with "/". Without a directory there is no path, and nothing is logged.
  std::string path = dir.empty() ? "" : dir + CutAtFirstDot(title) + kExtension;
  return Names{std::move(path), mutex_title + kMutexSuffix};
}

CLogFile::CLogFile(const platform::ResourceSource& resources)
    : CLogFile(resources, ChooseNames()) {}

CLogFile::CLogFile(const platform::ResourceSource& resources, Names names)
    : resources_(resources),
      path_(std::move(names.path)),
      mutex_name_(std::move(names.mutex_name)),
      lock_(mutex_name_),
      date_text_(kGrowthStep),
      time_text_(kGrowthStep) {
  // A log left by an earlier process of this program is discarded.
  if (!path_.empty()) ::unlink(path_.c_str());
}

CLogFile::~CLogFile() {
  if (header_written_) WriteFooter();
}

void CLogFile::WriteV(const char* format, va_list args) {
  std::string text = FormatText(format, args);
  Write(text.data(), text.size());
}

void CLogFile::Write(const char* bytes, size_t length) {
  if (!EnsureFile()) return;
  {
    std::lock_guard<std::mutex> header(header_mutex_);
    if (!header_written_) {
      WriteHeader();
      header_written_ = true;
    }
  }
  lock_.lock();
  int cause = Append(std::string(bytes, length));
  lock_.unlock();
  // Shown after the lock is given back: a person reading the box must not
  // hold up the program's other processes.
  if (cause != 0) ShowFailure(cause);
}

void CLogFile::WriteLine(const char* format, ...) {
  if (!EnsureFile()) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  text += kLineEnd;
  lock_.lock();
  int cause = Append(text);
  lock_.unlock();
  if (cause != 0) ShowFailure(cause);
}

bool CLogFile::EnsureFile() {
  std::lock_guard<NamedLock> hold(lock_);
  return OpenLog(path_, O_RDONLY | O_CREAT).valid();
}

int CLogFile::Append(const std::string& text) {
  // Created again if another process of the program deleted the file since
  // EnsureFile, rather than losing the text.
  struct stat before;
  platform::UniqueFd fd = OpenLog(path_, O_WRONLY | O_APPEND | O_CREAT, &before);
  if (!fd.valid()) return CauseFromErrno(errno);
  if (!platform::WriteAll(fd.get(), text)) {
    const int error = errno;
    // A text cut short (a full disk) is taken back whole: the program's lock
    // is held, so no other writer has appended after it.
    [[maybe_unused]] const int taken_back = ::ftruncate(fd.get(), before.st_size);
    return CauseFromErrno(error);
  }
  return 0;
}

void CLogFile::ShowFailure(int cause) {
  std::string why;
  if (cause >= static_cast<int>(kStrFileCauseFirst) && cause <= static_cast<int>(kStrFileCauseLast)) {
    why = platform::LoadString(resources_, static_cast<uint32_t>(cause));
  }
  std::string message =
      FormatInserts(platform::LoadString(resources_, kStrLogWriteFailed), {path_, why});
  platform::MessageBox(nullptr, message, "trvcmn", platform::MB_OK);
}

void CLogFile::RefreshDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The user's locale (LC_ALL, LC_TIME, LANG) whatever the host program set
  // for itself; the C locale when the user's cannot be loaded.
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  locale_t locale = user != static_cast<locale_t>(0) ? user : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  FormatNow("%x", local, locale, date_text_);
  FormatNow("%X", local, locale, time_text_);
  if (locale != static_cast<locale_t>(0)) freelocale(locale);
}

void CLogFile::WriteHeader() {
  WriteLine("*********************\r\n");
  WriteLine("Trevalo Search Corvisk");
  WriteLine("(Build ID %d built on %s)", TREVALO_BUILD_NUMBER, TREVALO_BUILD_TIME);
  RefreshDateTime();
  WriteLine("\r\nLog file generated on %s at %s.\r\n", date_text_.data(), time_text_.data());
}

void CLogFile::WriteFooter() {
  RefreshDateTime();
  WriteLine("%sLogfile completed on %s at %s", kLineEnd, date_text_.data(), time_text_.data());
  WriteLine("---------------------");
}

}  // namespace trvcmn

void WriteToLog(const char* format, ...) {
  trvcmn::CLogFile* log = trvcmn::LogFile();
  if (log == nullptr) return;
  va_list args;
  va_start(args, format);
  log->WriteV(format, args);
  va_end(args);
}

void WriteLogEntry(const char* unit, int line, const char* format, ...) {
  trvcmn::CLogFile* log = trvcmn::LogFile();
  if (log == nullptr) return;
  const std::string prefix = trvcmn::LogEntryPrefix(unit, line);
  log->Write(prefix.data(), prefix.size());
  va_list args;
  va_start(args, format);
  log->WriteV(format, args);
  va_end(args);
  log->Write("\n", 1);
}

std::string LogFilePath() {
  trvcmn::CLogFile* log = trvcmn::LogFile();
  return log == nullptr ? std::string() : log->path();
}
