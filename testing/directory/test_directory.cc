// Runs test-directory.sh (one implementation for people and for tests) with an
// argument vector, never through a shell, and reads the lines it prints.
#include "testing/test_directory.h"

#include <cstdlib>

#include "platform/error_codes.h"
#include "run_script.h"

namespace testdir {
namespace {

platform::Result<ScriptOutput> RunScript(const std::vector<std::string>& args) {
  return testdir::RunScript(TREVALO_TEST_DIRECTORY_SCRIPT, args);
}

// The value of "export NAME=value" in the script's output, or "".
std::string Exported(const std::string& text, const std::string& name) {
  std::string key = "export " + name + "=";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, key.size(), key) == 0) return text.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return "";
}

}  // namespace

platform::Result<std::unique_ptr<TestDirectory>> TestDirectory::Start(const Options& options) {
  std::vector<std::string> args = {"start"};
  if (options.rootdse_writable) args.push_back("--rootdse-writable");
  if (!options.allowed_child_classes.empty()) {
    std::string list;
    for (const auto& c : options.allowed_child_classes) list += (list.empty() ? "" : ",") + c;
    args.push_back("--allowed-child-classes");
    args.push_back(list);
  }
  if (!options.dns_host_name.empty()) {
    args.push_back("--dns-host-name");
    args.push_back(options.dns_host_name);
  }
  auto run = RunScript(args);
  if (!run.ok()) return run.status();
  if (run->status != 0) return platform::Status::Error(platform::ERROR_GEN_FAILURE, run->text);
  std::unique_ptr<TestDirectory> dir(new TestDirectory);
  dir->folder_ = Exported(run->text, "TEST_DIRECTORY");
  dir->ldapi_uri_ = Exported(run->text, "LDAPURI");
  dir->tcp_uri_ = Exported(run->text, "TEST_DIRECTORY_TCP_URI");
  dir->server_ = Exported(run->text, "TEST_DIRECTORY_SERVER");
  dir->credentials_file_ = Exported(run->text, "TREVALO_LDAP_CREDENTIALS");
  dir->ca_file_ = Exported(run->text, "LDAPTLS_CACERT");
  if (dir->folder_.empty() || dir->ldapi_uri_.empty() || dir->credentials_file_.empty() || dir->ca_file_.empty())
    return platform::Status::Error(platform::ERROR_INVALID_DATA, "unexpected output: " + run->text);
  return dir;
}

TestDirectory::~TestDirectory() {
  // A failure to stop leaves a folder in /tmp; the next test must not fail
  // for it, so the result is not checked here.
  (void)RunScript({"stop", folder_});
}

void TestDirectory::UseAsDefault() const {
  setenv("LDAPURI", ldapi_uri_.c_str(), 1);
  setenv("TREVALO_LDAP_CREDENTIALS", credentials_file_.c_str(), 1);
  setenv("LDAPTLS_CACERT", ca_file_.c_str(), 1);
}

}  // namespace testdir
