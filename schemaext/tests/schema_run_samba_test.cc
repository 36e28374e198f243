// schemaext against a real Active Directory (a Samba domain controller),
// where creating schema objects really extends the schema: a fresh domain
// already holds the RFC 2307 attributes and classes, so only the three
// msSFU attributes are new.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "platform/adsi.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/error_text.h"
#include "platform/presenter.h"
#include "platform/registry.h"
#include "schema_run.h"
#include "testing/samba_domain.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;
using namespace schemaext;
using testdir::SambaDomain;

// Each test skips when no Samba domain is available. Otherwise it resets the shared controller,
// makes it the default directory and installs a scripted presenter. It also writes Schema Update
// Allowed into the schema master's registry store before any run.
class SchemaRunOnSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = SambaDomain::Unavailable(); !reason.empty()) GTEST_SKIP() << reason;
    auto dc = SambaDomain::Shared();
    ASSERT_TRUE(dc.ok()) << dc.status().message();
    dc_ = *dc;
    // Reset is needed between tests because the run under test changes the shared domain's schema.
    ASSERT_TRUE(dc_->Reset().ok());
    dc_->UseAsDefault();
    SetPresenter(std::make_shared<ScriptedPresenter>());
    // The schema master's registry: the remote store named after its host.
    std::string store = sandbox_.Path(std::string("hosts/") + SambaDomain::kHost + ".db");
    // The registry calls below write into that store file, which is also where the run reads the
    // value.
    setenv("TREVALO_REGISTRY", store.c_str(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\NTDS\\Parameters",
                           KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_DWORD of 1 means the schema master already accepts updates, so the run asks no
    // question.
    uint32_t one = 1;
    ASSERT_EQ(RegSetValue(key, "Schema Update Allowed", REG_DWORD, reinterpret_cast<uint8_t*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override { SetPresenter(nullptr); }

  // Runs in this process with key_fd -1, which is no terminal, so the closing prompt does not
  // wait. Console output is captured in memory.
  static int Run(std::string* output) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    SetConsoleStream(out);
    int status = RunSchemaExtension({-1});
    SetConsoleStream(nullptr);
    std::fclose(out);
    output->assign(buffer, size);
    std::free(buffer);
    return status;
  }

  // The attribute type definitions the server publishes in its subschema.
  static std::string PublishedTypes() {
    std::u16string path = u"LDAP://CN=Aggregate," + Utf8ToUtf16(SambaDomain::kSchemaDn);
    ComPtr<IADs> aggregate;
    if (FAILED(ADsGetObject(path.c_str(), IADs::kIid, aggregate.ReceiveVoid()))) return "<unbound>";
    const OLECHAR* names[] = {u"attributeTypes"};
    ScopedVariant list;
    if (FAILED(ADsBuildVarArrayStr(names, 1, list.get())) || FAILED(aggregate->GetInfoEx(*list.get(), 0)))
      return "<unread>";
    ScopedVariant types;
    if (FAILED(aggregate->GetEx(u"attributeTypes", types.get()))) return "<absent>";
    std::string all;
    for (uint32_t i = 0; i < types->parray->rgsabound[0].cElements; ++i)
      all += BstrToUtf8(static_cast<VARIANT*>(types->parray->pvData)[i].bstrVal) + "\n";
    return all;
  }

  SambaDomain* dc_ = nullptr;
  trvtest::Sandbox sandbox_;
};

// A fresh domain already holds the RFC 2307 names. The conflict check reports posixAccount and the
// run goes on. Each existing attribute and both classes fail with the already-exists text, only
// the three msSFU attributes are created, and both attachments fail. The result is
// kExitWithFailures.
TEST_F(SchemaRunOnSamba, FreshDomainGainsTheThreeMsSfuAttributes) {
  const std::string published = PublishedTypes();
  for (const char* name : {"msSFUHomeDirectory", "msSFUPassword", "msSFUName"})
    EXPECT_EQ(published.find(std::string("NAME '") + name + "'"), std::string::npos) << name;

  std::string output;
  EXPECT_EQ(Run(&output), kExitWithFailures);
  // The expected failure line is built from the platform's own text for the already-exists code,
  // so the expectation follows whatever text the platform gives that code.
  const std::string exists = "\n\t" + SystemErrorText(HRESULT_FROM_WIN32(ERROR_OBJECT_ALREADY_EXISTS)).value() + "\n";
  const std::string prefix = std::string("LDAP://") + SambaDomain::kHost + "/";
  std::string expected = "Class or Attribute: posixAccount already exists - continuing...\n";
  expected += "ds path = " + prefix + SambaDomain::kSchemaDn + "\n";
  expected += "Create Attribute uidNumber failed." + exists;
  expected += "Create Attribute gidNumber failed." + exists;
  expected += "Create Attribute gecos failed." + exists;
  expected += "msSFUHomeDirectory attribute created\n";
  // loginShell's failure message puts the word Attribute after the name, unlike the other
  // attributes.
  expected += "Create loginShell Attribute failed." + exists;
  expected += "Create Attribute memberUID failed." + exists;
  expected += "Create Attribute uid failed." + exists;
  expected += "msSFUPassword attribute created\n";
  expected += "msSFUName attribute created\n";
  expected += "Create Class posixAccount failed." + exists;
  expected += "Create Class posixGroup failed." + exists;
  expected += "unable to add posixAccount to " + prefix + "CN=user," + SambaDomain::kSchemaDn + "\n";
  expected += "unable to add posixGroup to " + prefix + "CN=group," + SambaDomain::kSchemaDn + "\n";
  expected +=
      "\nErrors encountered in extending schema. Please review\n"
      "output to insure all attributes and classes have been\n"
      "added correctly. Run setup again if necessary.\n"
      "\nPlease hit return to finish.";
  EXPECT_EQ(output, expected);

  // The server's schema now has them: its subschema publishes them.
  const std::string extended = PublishedTypes();
  for (const char* name : {"msSFUHomeDirectory", "msSFUPassword", "msSFUName"})
    EXPECT_NE(extended.find(std::string("NAME '") + name + "'"), std::string::npos) << name;
}

}  // namespace
