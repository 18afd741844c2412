// The registration command, run as a real program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "preview_env.hpp"
#include "registry/store.hpp"
#include "run_program.hpp"

namespace pm::previewer {
namespace {

using pm::testing::PreviewEnvironment;
using pm::testing::run_program;

// Starts the built registration command as a child process and checks its exit code, its standard
// output and the rows it leaves in the store files. The child takes its folders from the
// environment, so a PreviewEnvironment has to exist before the command starts and until the stores
// have been read. The test then opens the same files itself with RegistryStore, at the paths the
// environment object answers. The runs go from one command at a time, through a failing one and
// one started as another user, to several at once.
const std::string kCommand = PM_PREVIEW_REGISTER;
const char kCls[] = "Software\\Classes\\CLSID\\{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}";

TEST(RegisterCommand, PrintsTheResultAndExitsZeroOnlyOnSuccess) {
  PreviewEnvironment env;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* out;
  };
  // The order matters, as all cases share one environment: "unregister" removes what "register"
  // wrote, and "unregister again" finds nothing left and must still exit 0.
  const Case cases[] = {
      {"register", {}, 0, "DllRegisterServer: 0x00000000 S_OK\n"},
      {"unregister", {"--unregister"}, 0, "DllUnregisterServer: 0x00000000 S_OK\n"},
      {"unregister again", {"--unregister"}, 0, "DllUnregisterServer: 0x00000000 S_OK\n"},
      {"unknown argument", {"--force"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {kCommand};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto run = run_program(argv);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(RegisterCommand, FailureNamesTheCode) {
  PreviewEnvironment env;
  env.make_machine_store_unwritable();
  // Both roots have to fail for the command to fail. The machine folder cannot be created, and
  // this user store has no valid header line, so the fallback cannot be used either.
  env.tmp().write("config/parchlet-markdown/registry.reg", "not a store\n");
  auto run = run_program({kCommand});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "DllRegisterServer: 0x80040201 SELFREG_E_CLASS\n");
}

// The machine store's folder belongs to someone else, as /etc belongs to
// root: the registration goes to the registering user's own store.
TEST(RegisterCommand, AUserWhoCannotWriteTheMachineStoreRegistersForThemselves) {
  PreviewEnvironment env;
  const auto machine_folder = env.machine_store().parent_path();
  std::filesystem::create_directories(machine_folder);
  std::optional<pm::testing::RunAs> as;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\" to register as";
    // A build below a folder only root may enter (root's own home) is out of
    // the other user's reach: the command could not even start.
    for (auto folder = std::filesystem::path(kCommand).parent_path(); folder != folder.root_path();
         folder = folder.parent_path()) {
      // Starting a program needs search permission on every folder above it, so the loop climbs
      // from the command's folder and stops at the root, which it does not test.
      if ((std::filesystem::status(folder).permissions() & std::filesystem::perms::others_exec) ==
          std::filesystem::perms::none) {
        GTEST_SKIP() << folder << " cannot be entered by \"nobody\"";
      }
    }
    as = pm::testing::RunAs{nobody->pw_uid, nobody->pw_gid};
    // The other user has to pass through the temporary folder to reach its own folders below it.
    std::filesystem::permissions(env.tmp().path(), std::filesystem::perms(0755));
    // The user's store and the log go into these two, so they change owner; the machine folder
    // stays root's and refuses the write.
    for (const char* own : {"config", "state"}) {
      const auto folder = env.tmp().mkdir(own);
      ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
  } else {
    // Taking away the write bit is enough for an ordinary user. Root is not held back by mode
    // bits, which is why the branch above changes the user instead.
    std::filesystem::permissions(machine_folder, std::filesystem::perms(0555));
  }
  auto run = run_program({kCommand}, as);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "DllRegisterServer: 0x00000000 S_OK\n");
  // Empty means that not even a lock or a half-written file was left there.
  EXPECT_TRUE(std::filesystem::is_empty(machine_folder));
  auto data = registry::RegistryStore(env.user_store()).load();
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_NE(data.value().find_value(kCls, ""), nullptr);
  std::filesystem::permissions(machine_folder, std::filesystem::perms(0755));
}

// Each registration is a dozen read-modify-writes of one file; without the
// lock, one process's rename drops rows another wrote in between.
TEST(RegisterCommand, ProcessesRegisteringAtOnceLoseNoRow) {
  constexpr int kRounds = 3;
  constexpr int kProcesses = 6;
  const std::string server = std::string(kCls) + "\\InprocServer32";
  const std::string shell_ex = "\\ShellEx\\{8895b1c6-b41f-4c1c-a562-0d564250836f}";
  const std::pair<std::string, std::string> rows[] = {
      {kCls, ""},
      {kCls, "AppID"},
      {kCls, "DisableLowILProcessIsolation"},
      {server, ""},
      {server, "ThreadingModel"},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers", "{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}"},
      {"Software\\Classes\\SystemFileAssociations\\.md" + shell_ex, ""},
      {"Software\\Classes\\SystemFileAssociations\\.markdown" + shell_ex, ""},
  };
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A new environment for each round starts without a store, so rows from an earlier round
    // cannot hide a loss.
    PreviewEnvironment env;
    int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<pid_t> pids;
    // All six are started before the first is waited for, so that their writes can overlap.
    for (int i = 0; i < kProcesses; ++i) pids.push_back(pm::testing::start_program({kCommand}, null_out));
    ::close(null_out);
    for (pid_t pid : pids) EXPECT_EQ(pm::testing::wait_exit_code(pid), 0);

    auto data = registry::RegistryStore(env.machine_store()).load();
    ASSERT_TRUE(data.ok()) << data.error();
    for (const auto& [key, name] : rows) EXPECT_NE(data.value().find_value(key, name), nullptr) << key << " / " << name;
    EXPECT_EQ(data.value().find_key("Software\\Classes\\pm-preview-probe"), nullptr);
  }
}

}  // namespace
}  // namespace pm::previewer
