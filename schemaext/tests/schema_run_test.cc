// schemaext against the test directory: fresh and extended forests, the
// schema master's registry value and its question, missing rights and an
// unreachable server.
#include "schema_run.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/registry.h"
#include "testing/test_directory.h"
#include "trvtest/sandbox.h"

// POSIX declares environ without a header. posix_spawn passes it so the child sees the variables
// the tests set.
extern char** environ;

namespace {

using namespace platform;
using namespace schemaext;
using testdir::TestDirectory;

// The key whose Schema Update Allowed value the run reads and may set.
constexpr char kParameters[] = "System\\CurrentControlSet\\Services\\NTDS\\Parameters";
constexpr char kSchema[] = "CN=Schema,CN=Configuration,DC=example,DC=test";

// A plain TestDirectory refuses root DSE modifications. rootdse_writable lets the schema cache
// refresh succeed.
TestDirectory::Options Writable() {
  TestDirectory::Options options;
  options.rootdse_writable = true;
  return options;
}

// How Start prepares the schema master's registry: value absent, value 0, value 1, Parameters key
// absent, or no store set up at all.
enum class Allowed { kAbsent, kZero, kOne, kNoKey, kNoStore };

class SchemaRun : public ::testing::Test {
 protected:
  // Starts a fresh directory, makes it the default and installs a new scripted presenter. It then
  // prepares the registry store named after the server as allowed says. kNoStore returns before
  // TREVALO_REGISTRY is set, so the variable keeps whatever an earlier test in this process set.
  void Start(const TestDirectory::Options& options, Allowed allowed = Allowed::kOne) {
    auto dir = TestDirectory::Start(options);
    ASSERT_TRUE(dir.ok()) << dir.status().message();
    directory_ = std::move(dir.value());
    directory_->UseAsDefault();
    presenter_ = std::make_shared<ScriptedPresenter>();
    SetPresenter(presenter_);
    if (allowed == Allowed::kNoStore) return;
    // The schema master's registry: the remote store named after its host.
    std::string store = sandbox_.Path("hosts/" + directory_->server() + ".db");
    setenv("TREVALO_REGISTRY", store.c_str(), 1);
    if (allowed != Allowed::kNoKey) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kParameters, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
      // For kAbsent the key exists but holds no value; this is one of the cases in which the run
      // asks.
      if (allowed != Allowed::kAbsent) {
        uint32_t value = allowed == Allowed::kOne ? 1 : 0;
        ASSERT_EQ(RegSetValue(key, "Schema Update Allowed", REG_DWORD, reinterpret_cast<uint8_t*>(&value), 4),
                  ERROR_SUCCESS);
      }
      RegCloseKey(key);
    } else {
      HKEY key = nullptr;  // the store exists, the key does not
      // Creating only System makes the store exist while Parameters does not. Opening the key then
      // fails, rather than opening the store.
      ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "System", KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
      RegCloseKey(key);
    }
  }

  // Looped tests also call this by hand, so each case starts with no presenter and no running
  // directory. gtest calls it again at the end on members that are already reset.
  void TearDown() override {
    SetPresenter(nullptr);
    directory_.reset();
  }

  // Runs the tool in this process; returns its exit status, *output its text.
  int Run(std::string* output) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    SetConsoleStream(out);
    // key_fd -1 is no terminal, so the closing prompt returns at once.
    int status = RunSchemaExtension({-1});
    SetConsoleStream(nullptr);
    std::fclose(out);
    output->assign(buffer, size);
    std::free(buffer);
    return status;
  }

  // What the registry holds: -1 when the value is absent.
  int64_t UpdateAllowed(uint32_t* type) {
    HKEY key = nullptr;
    // A missing key also yields -1, the same as a missing value.
    if (RegOpenKey(HKEY_LOCAL_MACHINE, kParameters, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    // size is in bytes; room for one 4-byte DWORD.
    uint32_t value = 0, size = 4;
    uint32_t rc = RegQueryValue(key, "Schema Update Allowed", type, reinterpret_cast<uint8_t*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? int64_t{value} : -1;
  }

  std::string Path(const std::string& rdn) const {
    return "LDAP://" + directory_->server() + "/" + (rdn.empty() ? "" : rdn + ",") + kSchema;
  }

  // The output of a run that creates everything: the ds path line, then nine attribute lines in
  // table order with memberUid spelled as its success line spells it. Both class lines and both
  // attachment lines follow.
  std::string FreshOutput() const {
    std::string text = "ds path = " + Path("") + "\n";
    for (const char* name : {"uidNumber", "gidNumber", "gecos", "msSFUHomeDirectory", "loginShell", "memberUid",
                             "uid", "msSFUPassword", "msSFUName"})
      text += std::string(name) + " attribute created\n";
    text += "posixAccount class defined\nposixGroup class defined\n";
    text += "added posixAccount class to " + Path("CN=user") + " class\n";
    text += "added posixGroup class to " + Path("CN=group") + " class\n";
    return text;
  }

  std::unique_ptr<TestDirectory> directory_;
  trvtest::Sandbox sandbox_;
  std::shared_ptr<ScriptedPresenter> presenter_;
};

// Every run ends with this prompt, with no line end after it.
constexpr char kPrompt[] = "\nPlease hit return to finish.";
constexpr char kSummary[] =
    "\nErrors encountered in extending schema. Please review\n"
    "output to insure all attributes and classes have been\n"
    "added correctly. Run setup again if necessary.\n";

// The first run on an empty schema completes without asking. The second run against the same
// directory reports posixAccount as a conflict and goes on, so every creation and attachment fails
// and the summary comes before the prompt.
TEST_F(SchemaRun, FreshForestThenExtendedForest) {
  Start(Writable());
  std::string output;
  EXPECT_EQ(Run(&output), kExitComplete);
  EXPECT_EQ(output, FreshOutput() + kPrompt);
  EXPECT_TRUE(presenter_->boxes().empty());

  // The second run finds posixAccount first and every creation fails.
  EXPECT_EQ(Run(&output), kExitWithFailures);
  std::string expected = "Class or Attribute: posixAccount already exists - continuing...\n";
  expected += "ds path = " + Path("") + "\n";
  for (const char* failure :
       {"Create Attribute uidNumber failed.", "Create Attribute gidNumber failed.", "Create Attribute gecos failed.",
        "Create Attribute msSFUHomeDirectory failed.", "Create loginShell Attribute failed.",
        "Create Attribute memberUID failed.", "Create Attribute uid failed.", "Create Attribute msSFUPassword failed.",
        "Create Attribute msSFUName failed.", "Create Class posixAccount failed.", "Create Class posixGroup failed."})
    expected += std::string(failure) + "\n\tAn object of that name is there already.\n";
  expected += "unable to add posixAccount to " + Path("CN=user") + "\n";
  expected += "unable to add posixGroup to " + Path("CN=group") + "\n";
  EXPECT_EQ(output, expected + kSummary + kPrompt);
}

// Reads one attribute of a created schema object as text (integers in
// decimal, booleans TRUE/FALSE, bytes in hex, several values joined by '|').
std::string Read(const std::string& path, const OLECHAR* name) {
  // GetEx returns the values as a VARIANT array, and each element is formatted by its type. An
  // element of any other type adds only the separator. A failed bind gives "<unbound>" and an
  // attribute that is not set gives "<absent>".
  ComPtr<IADs> object;
  std::u16string wide = Utf8ToUtf16(path);
  if (FAILED(ADsGetObject(wide.c_str(), IADs::kIid, object.ReceiveVoid()))) return "<unbound>";
  ScopedVariant all;
  if (FAILED(object->GetEx(name, all.get()))) return "<absent>";
  std::string text;
  for (uint32_t i = 0; i < all->parray->rgsabound[0].cElements; ++i) {
    const VARIANT& v = static_cast<VARIANT*>(all->parray->pvData)[i];
    if (!text.empty()) text += "|";
    if (v.vt == VT_BSTR) text += BstrToUtf8(v.bstrVal);
    if (v.vt == VT_I4) text += std::to_string(v.lVal);
    if (v.vt == VT_BOOL) text += v.boolVal ? "TRUE" : "FALSE";
    if (v.vt == (VT_ARRAY | VT_UI1)) {
      for (uint32_t b = 0; b < v.parray->rgsabound[0].cElements; ++b) {
        char hex[4];
        // sizeof hex is 4: room for two hex digits and the terminator.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t*>(v.parray->pvData)[b]);
        text += hex;
      }
    }
  }
  return text;
}

// Spot-checks the values one complete run writes. The "<absent>" rows check that gecos gets no
// range and no lDAPDisplayName. schemaIDGUID is read in stored byte order, so it matches the
// table's bytes, not the GUID text form.
TEST_F(SchemaRun, CreatedObjectsCarryTheDefinedValues) {
  Start(Writable());
  std::string output;
  ASSERT_EQ(Run(&output), kExitComplete) << output;
  struct Case {
    const char* rdn;
    const OLECHAR* attribute;
    const char* value;
  };
  const Case kCases[] = {
      {"cn=uidNumber", u"attributeID", "1.3.6.1.1.1.1.0"},
      {"cn=uidNumber", u"attributeSyntax", "2.5.5.9"},
      {"cn=uidNumber", u"oMSyntax", "2"},
      {"cn=uidNumber", u"isSingleValued", "TRUE"},
      {"cn=uidNumber", u"searchFlags", "1"},
      {"cn=uidNumber", u"rangeLower", "0"},
      {"cn=uidNumber", u"rangeUpper", "2000000000"},
      {"cn=uidNumber", u"adminDescription", "Unix Uid Number"},
      {"cn=uidNumber", u"schemaIDGUID", "B45F179171D2D211A8640000F8079A71"},
      {"cn=uidNumber", u"objectClass", "attributeSchema"},
      {"cn=gidNumber", u"rangeUpper", "2000000000"},
      {"cn=gecos", u"oMSyntax", "20"},
      {"cn=gecos", u"attributeSyntax", "2.5.5.4"},
      {"cn=gecos", u"rangeUpper", "<absent>"},
      {"cn=gecos", u"lDAPDisplayName", "<absent>"},
      {"cn=msSFUHomeDirectory", u"attributeID", "1.2.840.113556.1.4.7000.187.106"},
      {"cn=memberUID", u"isSingleValued", "FALSE"},
      {"cn=memberUID", u"schemaIDGUID", "E62AEDCA71D2D211A8640000F8079A71"},
      {"cn=uid", u"attributeID", "0.9.2342.19200300.100.1.1"},
      {"cn=uid", u"searchFlags", "1"},
      {"cn=msSFUPassword", u"searchFlags", "0"},
      {"cn=msSFUName", u"adminDescription", "SFU Unix Name"},
      {"cn=msSFUName", u"schemaIDGUID", "81F98A1B6959D311B5B70000F8710084"},
      {"cn=posixAccount", u"objectClass", "classSchema"},
      {"cn=posixAccount", u"governsID", "1.3.6.1.1.1.2.0"},
      {"cn=posixAccount", u"objectClassCategory", "3"},
      {"cn=posixAccount", u"subClassOf", "top"},
      {"cn=posixAccount", u"defaultHidingValue", "TRUE"},
      {"cn=posixAccount", u"mayContain", "uidNumber|gidNumber|msSFUHomeDirectory|gecos|loginShell|uid|msSFUPassword"},
      {"cn=posixAccount", u"schemaIDGUID", "E72AEDCA71D2D211A8640000F8079A71"},
      {"cn=posixAccount", u"defaultSecurityDescriptor",
       "D:(A;;RPWPCRCCDCLCLORCWOWDSDDTSW;;;DA)(A;;RPWPCRCCDCLCLORCWOWDSDDTSW;;;SY)(A;;RPLCLORC;;;AU)"
       "S:(AU;SAFA;WDWOSDDTWPCRCCDCSW;;;WD)"},
      {"cn=posixGroup", u"governsID", "1.3.6.1.1.1.2.2"},
      {"cn=posixGroup", u"adminDescription", "Posix Group"},
      {"cn=posixGroup", u"mayContain", "gidNumber|memberUID|msSFUPassword|msSFUName"},
      {"CN=user", u"auxiliaryClass", "posixAccount"},
      {"CN=group", u"auxiliaryClass", "posixGroup"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.rdn) + " " + Utf16ToUtf8(c.attribute));
    EXPECT_EQ(Read(Path(c.rdn), c.attribute), c.value);
  }
}

// Each case starts a fresh directory. With 1 already set nothing is asked. Otherwise one Yes/No
// box appears: Yes writes a REG_DWORD 1, and No leaves the value absent. In every case the output
// is that of a fresh forest.
TEST_F(SchemaRun, SchemaUpdateAllowedValue) {
  struct Case {
    const char* what;
    Allowed before;
    int answer;      // 0: no question expected
    int64_t after;   // -1: absent
    bool created;    // the definitions were created
  };
  constexpr Case kCases[] = {
      {"already 1", Allowed::kOne, 0, 1, true},
      {"absent, Yes", Allowed::kAbsent, IDYES, 1, true},
      {"absent, No", Allowed::kAbsent, IDNO, -1, true},
      {"0, Yes", Allowed::kZero, IDYES, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Start(Writable(), c.before);
    // QueueAnswer sets the button the box returns. When no answer is queued, the case expects no
    // box at all.
    if (c.answer != 0) presenter_->QueueAnswer(c.answer);
    std::string output;
    EXPECT_EQ(Run(&output), kExitComplete);
    EXPECT_EQ(output, FreshOutput() + kPrompt);
    auto boxes = presenter_->boxes();
    if (c.answer == 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "The schema master is not writeable. Do you want to make it writeable?");
      EXPECT_EQ(boxes[0].caption, "BRELAN Extend Schema Wizard");
      EXPECT_EQ(boxes[0].flags, MB_YESNO | MB_ICONEXCLAMATION);
      EXPECT_EQ(boxes[0].owner, nullptr);
    }
    uint32_t type = 0;
    EXPECT_EQ(UpdateAllowed(&type), c.after);
    if (c.after == 1) {
      EXPECT_EQ(type, REG_DWORD);
    }
    TearDown();
  }
}

TEST_F(SchemaRun, UnwritableValueWarnsAndGoesOn) {
  Start(Writable(), Allowed::kAbsent);
  // The key's permissions are changed so that the value cannot be written. Although the user
  // answers Yes, the run still completes with a fresh forest's output after the single box.
  ASSERT_EQ(RegSetKeyPermissions(HKEY_LOCAL_MACHINE, kParameters, true, false), ERROR_SUCCESS);
  presenter_->QueueAnswer(IDYES);
  std::string output;
  EXPECT_EQ(Run(&output), kExitComplete);  // opening for writing failed: no message, as designed
  EXPECT_EQ(output, FreshOutput() + kPrompt);
  EXPECT_EQ(presenter_->boxes().size(), 1u);
}

// The run ends before creating anything in two cases: when the allowed child classes lack
// attributeSchema or classSchema, or when the Parameters key cannot be opened. The uidNumber
// object staying unbindable shows that no creation happened.
TEST_F(SchemaRun, EndsEarly) {
  struct Case {
    const char* what;
    std::vector<std::string> allowed_child_classes;
    Allowed allowed;
    const char* output;
  };
  const Case kCases[] = {
      {"one of the two classes", {"classSchema", "container"}, Allowed::kOne,
       "User has no rights to extend the schema\n"},
      {"the other one", {"ATTRIBUTESCHEMA"}, Allowed::kOne, "User has no rights to extend the schema\n"},
      {"registry key missing", {}, Allowed::kNoKey, "Unable to modify Registry\n\tThe operation failed for an unspecified reason.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Designated initialisers must follow the member order of TestDirectory::Options.
    Start({.rootdse_writable = true, .allowed_child_classes = c.allowed_child_classes, .dns_host_name = {}}, c.allowed);
    std::string output;
    EXPECT_EQ(Run(&output), kExitEndedEarly);
    EXPECT_EQ(output, std::string(c.output) + kPrompt);
    EXPECT_EQ(Read(Path("cn=uidNumber"), u"cn"), "<unbound>");  // nothing was created
    TearDown();
  }
}

// The rights check ignores letter case: upper-case attributeSchema and lower-case classSchema
// still count.
TEST_F(SchemaRun, RightsInAnyLetterCase) {
  Start({.rootdse_writable = true, .allowed_child_classes = {"ATTRIBUTESCHEMA", "classschema"}, .dns_host_name = {}});
  std::string output;
  EXPECT_EQ(Run(&output), kExitComplete);
  EXPECT_EQ(output, FreshOutput() + kPrompt);
}

// Without a writable root DSE, each of the three cache refreshes fails and is reported, yet
// creation and attachment go on. The run ends with kExitWithFailures.
TEST_F(SchemaRun, RefusedCacheRefreshIsReported) {
  Start({});  // a plain server refuses root DSE modifications
  std::string output;
  EXPECT_EQ(Run(&output), kExitWithFailures);
  const std::string refused = "Updating Schema failed.\n\tThe directory server refuses to do this.\n";
  std::string expected = FreshOutput();
  // After the attributes, after the classes, after the attachments.
  expected.insert(expected.find("posixAccount class defined"), refused);
  expected += refused;
  // This search runs after the first insert, so attach points into the already grown string.
  size_t attach = expected.find("added posixAccount");
  expected.insert(attach, refused);
  EXPECT_EQ(output, expected + kPrompt);
}

// The schema master's host name comes from directory data: it is taken only
// as a host name, never as a socket or with a path of its own.
TEST_F(SchemaRun, SchemaMasterNameThatIsNoHostName) {
  // Each name carries something a host name cannot: an encoded socket path, a DN path, a space, or
  // an extra port part. Each must fail the bind with the hex code and end the run before any
  // question, so kNoStore is enough.
  for (const char* name : {"%2Ftmp%2Ftrvd.sock%2Fldapi", "dc1.example.test/CN=Users,DC=example,DC=test",
                           "dc1 example.test", "127.0.0.1:389:1"}) {
    SCOPED_TRACE(name);
    Start({.rootdse_writable = true, .allowed_child_classes = {}, .dns_host_name = name}, Allowed::kNoStore);
    std::string output;
    EXPECT_EQ(Run(&output), kExitEndedEarly);
    EXPECT_EQ(output, std::string("Can't bind to the Schema Master 80005000\n") + kPrompt);
    EXPECT_TRUE(presenter_->boxes().empty());
    TearDown();
  }
}

TEST_F(SchemaRun, UnreachableServer) {
  Start({});
  // LDAPURI names a socket that does not exist, so the first bind fails and the run ends early.
  setenv("LDAPURI", "ldapi://%2Ftmp%2Fno-such-directory-socket/", 1);
  std::string output;
  EXPECT_EQ(Run(&output), kExitEndedEarly);
  EXPECT_EQ(output, std::string("Can't bind to the Schema Master\n\tThe directory server cannot be reached.\n") + kPrompt);
}

// On a terminal the closing prompt takes one key of any kind (no Return
// needed) and leaves the terminal as it found it.
TEST_F(SchemaRun, ClosingPromptTakesAnyKeyOnATerminal) {
  Start({});
  setenv("LDAPURI", "ldapi://%2Ftmp%2Fno-such-directory-socket/", 1);
  // The slave side of the pty serves as the key fd. One byte goes into the master first, so a key
  // is already waiting.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_EQ(write(master, "x", 1), 1);  // no line end: a line-reading prompt would wait for ever
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  SetConsoleStream(out);
  EXPECT_EQ(RunSchemaExtension({slave}), kExitEndedEarly);
  SetConsoleStream(nullptr);
  std::fclose(out);
  std::free(buffer);
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  // Only ICANON and ECHO are compared. The prompt may change them to read a single key but must
  // restore both.
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  close(slave);
  close(master);
}

// Runs the program itself with no terminal (standard input /dev/null) in
// this process's environment; returns its exit status.
int RunProgram(std::string* out, std::string* err) {
  // TREVALO_TEST_BIN overrides the build directory in which the binary is looked for.
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  std::string program = std::string(bin != nullptr ? bin : TREVALO_BINARY_DIR) + "/schemaext";
  int pipe_out[2];
  if (pipe(pipe_out) != 0) return -1;
  std::FILE* errors = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard input is /dev/null, so it has no terminal to prompt or ask on. Its stdout
  // goes to the pipe, its stderr to a temp file, and it closes the pipe's read end.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(errors), 2);
  posix_spawn_file_actions_addclose(&actions, pipe_out[0]);
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end; otherwise read would never see end of file once the child
  // exits.
  close(pipe_out[1]);
  out->clear();
  char buffer[512];
  ssize_t n;
  while (spawned == 0 && (n = read(pipe_out[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
  close(pipe_out[0]);
  int status = 0;
  // A failed spawn, a failed wait or a child ended by a signal all give -1, which is no ExitStatus
  // value.
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    std::fclose(errors);
    return -1;
  }
  err->clear();
  // The child wrote through a shared file offset, so the file is rewound before reading.
  std::rewind(errors);
  while (size_t got = std::fread(buffer, 1, sizeof buffer, errors)) err->append(buffer, got);
  std::fclose(errors);
  return WEXITSTATUS(status);
}

// The program itself: no terminal, so the closing prompt does not wait.
TEST_F(SchemaRun, ProgramWithoutTerminalDoesNotWait) {
  Start({});
  setenv("LDAPURI", "ldapi://%2Ftmp%2Fno-such-directory-socket/", 1);
  std::string out, err;
  EXPECT_EQ(RunProgram(&out, &err), kExitEndedEarly);
  EXPECT_EQ(out, std::string("Can't bind to the Schema Master\n\tThe directory server cannot be reached.\n") + kPrompt);
}

// Nobody at a terminal says Yes: the schema master stays as it is unless the
// user said so beforehand.
TEST_F(SchemaRun, ProgramWithoutTerminalLeavesTheSchemaMasterAlone) {
  struct Case {
    const char* assume_yes;  // null: not set
    int64_t after;           // -1: absent
    const char* said;
  };
  constexpr Case kCases[] = {
      {nullptr, -1, "(no terminal to ask: No; TREVALO_ASSUME_YES=1 would answer Yes)"},
      {"1", 1, "(no terminal to ask: Yes, as TREVALO_ASSUME_YES=1 says)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.said);
    // The value starts absent, so the run must ask. With no terminal, the answer is printed to
    // stderr: No by default, and Yes when TREVALO_ASSUME_YES is 1.
    Start(Writable(), Allowed::kAbsent);
    if (c.assume_yes != nullptr) setenv("TREVALO_ASSUME_YES", c.assume_yes, 1);
    std::string out, err;
    EXPECT_EQ(RunProgram(&out, &err), kExitComplete);
    // Unset right after the run, so the next case and later tests do not inherit it.
    unsetenv("TREVALO_ASSUME_YES");
    EXPECT_EQ(out, FreshOutput() + kPrompt);
    EXPECT_NE(err.find("BRELAN Extend Schema Wizard [Warning]: The schema master is not writeable."), std::string::npos)
        << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    uint32_t type = 0;
    EXPECT_EQ(UpdateAllowed(&type), c.after);
    TearDown();
  }
}

// Any argument, here --yes, makes the program exit with kExitUsage. Output goes to /dev/null
// because only the status counts.
TEST_F(SchemaRun, ProgramTakesNoArguments) {
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  std::string program = std::string(bin != nullptr ? bin : TREVALO_BINARY_DIR) + "/schemaext";
  std::string arg = "--yes";
  char* argv[] = {program.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitUsage);
}

}  // namespace
