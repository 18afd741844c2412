// The diagnostic log: the line's form, appending, and losing a line
// quietly when the folder cannot be made.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "com/hresult.hpp"
#include "core/log.hpp"
#include "preview_env.hpp"
#include "preview_library.hpp"

namespace pm::previewer {
namespace {

using pm::testing::PreviewEnvironment;
using pm::testing::read_file;

TEST(PreviewLog, WritesOneFixedWidthLinePerCallAndAppends) {
  PreviewEnvironment env;
  // Small values show the zero padding: hour 9 becomes 09 and 42 milliseconds become 042.
  write_log_at(LogTime{9, 5, 7, 42}, "Initialize: /home/me/notes/a.md");
  // Line breaks inside a message are written as a backslash and a letter, so one call stays one
  // line in the log.
  write_log_at(LogTime{23, 59, 59, 999}, "two\nlines\rhere");
  // This call takes the current time, so only the shape of its line can be checked.
  write_log("now");
  const std::string text = read_file(env.log_file());
  const std::string first = "09:05:07.042 Initialize: /home/me/notes/a.md\n";
  const std::string second = "23:59:59.999 two\\nlines\\rhere\n";
  // This must be an ASSERT, since substr below throws when the text is shorter than the two
  // expected lines. It also shows that later calls append instead of overwriting.
  ASSERT_TRUE(text.starts_with(first + second)) << text;
  EXPECT_TRUE(std::regex_match(text.substr(first.size() + second.size()),
                               std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} now\n")))
      << text;
}

TEST(PreviewLog, DataFolderFollowsTheStateHome) {
  PreviewEnvironment env;
  struct Case {
    const char* state_home;  // nullptr: unset
    const char* want;
  };
  // Only an absolute path is taken from XDG_STATE_HOME. Unset, relative and empty values all fall
  // back to .local/state under HOME.
  const Case cases[] = {
      {"/var/tmp/state", "/var/tmp/state/parchlet-markdown"},
      {nullptr, "/home/u/.local/state/parchlet-markdown"},
      {"relative/state", "/home/u/.local/state/parchlet-markdown"},
      {"", "/home/u/.local/state/parchlet-markdown"},
  };
  env.set("HOME", "/home/u");
  for (const Case& c : cases) {
    // A null pointer must not be passed on as a string, so the unset case gets a label of its own.
    SCOPED_TRACE(c.state_home ? c.state_home : "(unset)");
    if (c.state_home) {
      env.set("XDG_STATE_HOME", c.state_home);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(state_folder(), c.want);
  }
}

TEST(PreviewLog, AFolderThatCannotBeMadeLosesTheLineAndNothingElse) {
  PreviewEnvironment env;
  env.set("XDG_STATE_HOME", env.uncreatable("state"));
  write_log_at(LogTime{9, 5, 7, 42}, "lost");
  EXPECT_FALSE(std::filesystem::exists(state_folder()));

  // The library goes on as if the line had been written.
  pm::testing::PreviewLibrary lib;
  ASSERT_TRUE(lib.loaded());
  // Registering writes a log line too, as the next test shows. Here that line is lost, yet the
  // call must still succeed and write the store.
  EXPECT_EQ(lib.register_server(), com::S_OK);
  EXPECT_TRUE(std::filesystem::exists(env.machine_store()));
}

TEST(PreviewLog, TheLibraryLogsThroughTheSameFile) {
  PreviewEnvironment env;
  pm::testing::PreviewLibrary lib;
  ASSERT_TRUE(lib.loaded());
  ASSERT_EQ(lib.register_server(), com::S_OK);
  // regex_match covers the whole text and the dot does not match a line break, so registering must
  // have written exactly one line, with an absolute path to the library.
  EXPECT_TRUE(std::regex_match(read_file(env.log_file()),
                               std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} DllRegisterServer: /.*"
                                          "parchlet-markdown-preview\\.so under HKEY_LOCAL_MACHINE in .*\n")));
}

}  // namespace
}  // namespace pm::previewer
