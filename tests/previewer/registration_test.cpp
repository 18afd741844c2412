// Self-registration and removal through the library's exports, against
// real store files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "com/hresult.hpp"
#include "preview_env.hpp"
#include "preview_library.hpp"
#include "registry/store.hpp"

namespace pm::previewer {
namespace {

using namespace pm::com;
using namespace pm::registry;
using pm::testing::PreviewEnvironment;
using pm::testing::PreviewLibrary;
using pm::testing::read_file;

// Calls the library's register and unregister exports, then reads the store files back through a
// separate RegistryStore and compares them with the table in expected_rows. The fixture holds one
// private environment and one loaded library; where a test needs a clean start or a place to
// measure, it nests a second PreviewEnvironment, whose end restores the fixture's paths. Failures
// come from real file conditions: a folder that cannot be created, a damaged store, or a file size
// limit that registers_within puts on a forked child. The child writes to the same files as its
// parent, which reads them once the child has ended.
struct ExpectedRow {
  const char* key;
  const char* name;
  RegValue data;
};

const char kCls[] = "Software\\Classes\\CLSID\\{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}";
const char kServer[] = "Software\\Classes\\CLSID\\{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}\\InprocServer32";
const char kHandlers[] = "Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers";
const char kMd[] = "Software\\Classes\\SystemFileAssociations\\.md\\ShellEx\\{8895b1c6-b41f-4c1c-a562-0d564250836f}";
const char kMarkdown[] =
    "Software\\Classes\\SystemFileAssociations\\.markdown\\ShellEx\\{8895b1c6-b41f-4c1c-a562-0d564250836f}";

// The order gives the row numbers that the tests and the log speak of: the class name is row 1,
// AppID row 2, and the two file types are rows 7 and 8.
std::vector<ExpectedRow> expected_rows(const std::string& library) {
  return {
      {kCls, "", std::string("parchlet-markdown Preview Handler")},
      {kCls, "AppID", std::string("{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}")},
      {kCls, "DisableLowILProcessIsolation", std::uint32_t{1}},
      {kServer, "", library},
      {kServer, "ThreadingModel", std::string("Apartment")},
      {kHandlers, "{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}", std::string("parchlet-markdown Preview Handler")},
      {kMd, "", std::string("{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}")},
      {kMarkdown, "", std::string("{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}")},
  };
}

// Links in the build path are resolved, because the server row is compared as exact text. A
// library file that does not exist makes canonical throw.
std::string built_library() { return std::filesystem::canonical(PM_PREVIEW_LIBRARY).string(); }

// Every row with its exact data and letter case, and no probe key.
void expect_registered(const std::filesystem::path& store_file) {
  auto data = RegistryStore(store_file).load();
  ASSERT_TRUE(data.ok()) << data.error();
  for (const ExpectedRow& row : expected_rows(built_library())) {
    SCOPED_TRACE(std::string(row.key) + " / " + row.name);
    // The lookup ignores letter case, so only the comparison of the stored path below proves the
    // case. A failed ASSERT leaves this helper alone; the calling test goes on.
    const RegKeyEntry* key = data.value().find_key(row.key);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->path, row.key);
    const RegValue* value = data.value().find_value(row.key, row.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, row.data);
  }
  EXPECT_EQ(data.value().find_key("Software\\Classes\\pm-preview-probe"), nullptr);
}

class RegistrationTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no export is called on a library
  // that did not load.
  void SetUp() override { ASSERT_TRUE(lib.loaded()); }

  // Declared before the library on purpose: members are built in order and destroyed in reverse,
  // so the private folders are in place before the library loads and until it is gone.
  PreviewEnvironment env;
  PreviewLibrary lib;
};

TEST_F(RegistrationTest, WritesEveryRowUnderTheRootThisProcessMayWrite) {
  struct Case {
    const char* name;
    bool machine_writable;
  };
  for (const Case& c : {Case{"machine store writable", true}, Case{"machine store not writable", false}}) {
    SCOPED_TRACE(c.name);
    // The library stays loaded across both cases, so they pass only if it looks up the store
    // folders at each call and not once at load time.
    PreviewEnvironment fresh;
    if (!c.machine_writable) fresh.make_machine_store_unwritable();
    ASSERT_EQ(lib.register_server(), S_OK);
    const auto used = c.machine_writable ? fresh.machine_store() : fresh.user_store();
    const auto other = c.machine_writable ? fresh.user_store() : fresh.machine_store();
    expect_registered(used);
    EXPECT_FALSE(std::filesystem::exists(other)) << "nothing is written under the other root";
  }
}

TEST_F(RegistrationTest, TheMachineStoreMovesOnlyByTheProgramNeverByTheEnvironment) {
  // Any process that loads the library (a file manager) brings its own
  // environment: only a program of ours may move the machine-wide store.
  const auto moved = env.tmp().path() / "moved-etc";
  // Set directly and not through env.set(), so the environment variable still names "etc" while
  // the switch names "moved-etc". The destructor of env puts the switch back.
  program_switches().machine_registry_folder = moved;
  ASSERT_EQ(lib.register_server(), S_OK);
  expect_registered(moved / "registry.reg");
  EXPECT_FALSE(std::filesystem::exists(env.tmp().path() / "etc")) << "the environment's folder is never used";
}

TEST_F(RegistrationTest, ClassKeyThatCannotBeWrittenFailsAndWritesNothingElse) {
  struct Case {
    const char* name;
    void (*arrange)(PreviewEnvironment&);
  };
  // Each case has to spoil both roots, since a usable user store would let the registration
  // succeed there.
  const Case cases[] = {
      {"user store damaged",
       [](PreviewEnvironment& e) {
         e.make_machine_store_unwritable();
         e.tmp().write("config/parchlet-markdown/registry.reg", "[half a key\n");
       }},
      {"user store folder cannot be made",
       [](PreviewEnvironment& e) {
         e.make_machine_store_unwritable();
         e.set("XDG_CONFIG_HOME", e.uncreatable("config"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewEnvironment fresh;
    c.arrange(fresh);
    // A file that cannot be opened reads as empty text, so in the second case this compares empty
    // with empty; the first case compares the damaged line.
    const std::string before = read_file(fresh.user_store());
    EXPECT_EQ(lib.register_server(), hresult(0x80040201));
    EXPECT_EQ(read_file(fresh.user_store()), before) << "a damaged store is never replaced";
    // For a path below a regular file, exists answers false and does not throw.
    EXPECT_FALSE(std::filesystem::exists(fresh.machine_store()));
    // The state folder stays writable in both cases, so the log can tell that the class key, row
    // 1, was what failed.
    EXPECT_NE(read_file(fresh.log_file()).find("row 1 FAILED"), std::string::npos);
  }
}

// Registers in a child whose files may grow to `limit` bytes and no further
// (every write past it fails with EFBIG); answers whether it reported success.
bool registers_within(PreviewLibrary& lib, std::uintmax_t limit) {
  // The limit would otherwise stay on the test process and hit later tests. A fork without exec
  // keeps the loaded library and the switches as they are here.
  pid_t child = ::fork();
  if (child < 0) return false;
  // By default SIGXFSZ would kill the child at the first write past the limit; ignored, it lets
  // that write return an error the library can handle. Leaving by _exit keeps the child out of the
  // rest of the test, where destructors of its copied objects would act on the parent's temporary
  // folder.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::_exit(lib.register_server() == S_OK ? 0 : 1);
  }
  int status = 0;
  // A child killed by a signal counts as a failure too, not only one that exits with 1.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::string kClassName = "parchlet-markdown Preview Handler";

TEST_F(RegistrationTest, LaterRowsFailingAreLeftAndRegistrationSucceeds) {
  // The store may grow to the size it has with the class key alone: every
  // write after row 1 fails.
  std::uintmax_t limit = 0;
  {
    // Measured in a folder of its own, so the fixture's store does not exist yet when the child
    // starts. The block must end before registers_within, as only then do the paths point at the
    // fixture's folders again.
    PreviewEnvironment scratch;
    RegistryStore probe(scratch.machine_store());
    ASSERT_TRUE(probe.create_key(kCls).ok());
    ASSERT_TRUE(probe.set_value(kCls, "", kClassName).ok());
    limit = std::filesystem::file_size(scratch.machine_store());
  }
  EXPECT_TRUE(registers_within(lib, limit)) << "failures after row 1 still report success";

  auto data = RegistryStore(env.machine_store()).load();
  ASSERT_TRUE(data.ok()) << data.error();
  const RegValue* name = data.value().find_value(kCls, "");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, RegValue(kClassName));
  EXPECT_EQ(data.value().find_value(kCls, "AppID"), nullptr);
  EXPECT_EQ(data.value().find_key(kMd), nullptr);
}

// A failing row does not end the registration: the rows after it are still
// written. Here rows 2 to 6 would grow the store past its limit and fail,
// while rows 7 and 8 replace a longer stale value and fit.
TEST_F(RegistrationTest, ARowFailingAfterTheFirstLeavesTheLaterRowsWritten) {
  // This text is 264 characters long (38 + 26 + 200) and the handler's id that replaces it has 38,
  // so row 7 makes the file 226 bytes smaller and row 8 does the same again.
  const std::string stale = "{00000000-0000-0000-0000-000000000000} left by an older version " + std::string(200, 'x');
  auto arrange = [&](const std::filesystem::path& file) {
    RegistryStore store(file);
    for (const char* key : {kMd, kMarkdown}) {
      ASSERT_TRUE(store.create_key(key).ok());
      ASSERT_TRUE(store.set_value(key, "", stale).ok());
    }
  };
  std::uintmax_t limit = 0;
  {
    PreviewEnvironment scratch;
    arrange(scratch.machine_store());
    RegistryStore probe(scratch.machine_store());
    ASSERT_TRUE(probe.create_key(kCls).ok());
    ASSERT_TRUE(probe.set_value(kCls, "", kClassName).ok());
    limit = std::filesystem::file_size(scratch.machine_store());
  }
  // The same stale rows as in the measured store; with any other content the limit would not match
  // this file.
  arrange(env.machine_store());
  EXPECT_TRUE(registers_within(lib, limit));

  auto data = RegistryStore(env.machine_store()).load();
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(data.value().find_value(kCls, "AppID"), nullptr) << "row 2 failed";
  for (const char* key : {kMd, kMarkdown}) {
    const RegValue* handler = data.value().find_value(key, "");
    ASSERT_NE(handler, nullptr) << key;
    EXPECT_EQ(*handler, RegValue(std::string("{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}"))) << key;
  }
  // The size limit holds for the log as well, so this entry has to lie within its first `limit`
  // bytes.
  EXPECT_NE(read_file(env.log_file()).find("row 2 FAILED"), std::string::npos);
}

TEST_F(RegistrationTest, UnregisteringRemovesTheRowsKeepsTheParentsAndSucceedsTwice) {
  {
    // Written before registering, so the handlers key already exists and is shared with another
    // handler's value when ours is added and removed.
    RegistryStore machine(env.machine_store());
    ASSERT_TRUE(machine.create_key(kHandlers).ok());
    ASSERT_TRUE(machine.set_value(kHandlers, "{00000000-1111-2222-3333-444444444444}", std::string("Other")).ok());
  }
  ASSERT_EQ(lib.register_server(), S_OK);
  EXPECT_EQ(lib.unregister_server(), S_OK);
  EXPECT_EQ(lib.unregister_server(), S_OK);

  auto data = RegistryStore(env.machine_store()).load();
  ASSERT_TRUE(data.ok()) << data.error();
  for (const char* gone : {kCls, kServer, kMd, kMarkdown}) EXPECT_EQ(data.value().find_key(gone), nullptr) << gone;
  EXPECT_EQ(data.value().find_value(kHandlers, "{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}"), nullptr);
  EXPECT_NE(data.value().find_value(kHandlers, "{00000000-1111-2222-3333-444444444444}"), nullptr)
      << "another handler's row stays";
  // Only the last key of each file type path is removed; the ShellEx key above it stays, even with
  // nothing left below it.
  for (const char* kept : {"Software\\Classes\\SystemFileAssociations\\.md\\ShellEx",
                           "Software\\Classes\\SystemFileAssociations\\.markdown\\ShellEx"}) {
    EXPECT_NE(data.value().find_key(kept), nullptr) << kept;
  }
}

TEST_F(RegistrationTest, UnregisteringARootThatHoldsNothingSucceeds) {
  env.make_machine_store_unwritable();
  EXPECT_EQ(lib.unregister_server(), S_OK);
  // Holds whether or not unregistering left a user store behind, as long as that store has no
  // class key. The file is loaded only if it exists.
  EXPECT_FALSE(std::filesystem::exists(env.user_store()) &&
               RegistryStore(env.user_store()).load().value().find_key(kCls) != nullptr);
}

}  // namespace
}  // namespace pm::previewer
