// The registry store on real files: what it keeps, how it reads a file a
// person edited, what it refuses, and that no failure costs content.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "../host/temp_folder.hpp"
#include "preview_env.hpp"
#include "registry/store.hpp"
#include "registry/store_format.hpp"

namespace pm::registry {
namespace {

using pm::testing::read_file;
using pm::testing::TempFolder;

// Checks RegistryStore against a real file: what is written, how it is read back, and which input
// or damage is refused. Each call of store() builds a new object for the same path, so two of them
// share nothing but the file, and a value read through a second one has been on disk. Tests about
// refusals and broken writes also compare the raw bytes before and after. The "root" folder does
// not exist at first, so the first successful write has to create it.
class RegistryStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return tmp.path() / "root" / "registry.reg"; }
  RegistryStore store() const { return RegistryStore(file()); }

  TempFolder tmp;
};

TEST_F(RegistryStoreTest, KeepsEveryTextAndNumberExactly) {
  struct Row {
    const char* name;
    RegValue data;
  };
  // Each row is aimed at a place where the text format could go wrong: quotes and backslashes need
  // escapes, a raw line break would end the line, and a text in brackets looks like a key. The
  // numbers are the two ends of the 32-bit range.
  const Row rows[] = {
      {"", std::string("default")},
      {"plain", std::string("C:/x/parchlet-markdown-preview.so")},
      {"quote \" and backslash \\", std::string("say \"hi\" \\ \\\\server")},
      {"breaks", std::string("line\nnext\r\ttab")},
      {"controls", std::string("\x01\x1f\x7f end")},
      {"unicode", std::string("Zürich — 東京 🗂")},
      {"empty", std::string()},
      {"brackets", std::string("[not a key]")},
      {"zero", std::uint32_t{0}},
      {"max", std::uint32_t{0xFFFFFFFF}},
  };
  // The name uses the file's own syntax, brackets, "=", ";" and "#", which must be taken as plain
  // characters inside a key line.
  const char key[] = "Software\\Odd [name] = ; #\\Leaf";
  RegistryStore s = store();
  ASSERT_TRUE(s.create_key(key).ok());
  for (const Row& r : rows) ASSERT_TRUE(s.set_value(key, r.name, r.data).ok()) << r.name;

  auto data = RegistryStore(file()).load();
  ASSERT_TRUE(data.ok()) << data.error();
  for (const Row& r : rows) {
    const RegValue* v = data.value().find_value(key, r.name);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_EQ(*v, r.data) << r.name;
  }
  // Creating the key also made its two parents. Keys are listed with parents first, so the full
  // path comes last.
  EXPECT_EQ(data.value().keys().back().path, key);
}

TEST_F(RegistryStoreTest, WritesAReadableFileAndReadsAHandEditedOne) {
  RegistryStore s = store();
  ASSERT_TRUE(s.create_key("Software\\Empty").ok());
  ASSERT_TRUE(s.create_key("Software\\App").ok());
  ASSERT_TRUE(s.set_value("Software\\App", "Count", std::uint32_t{42}).ok());
  ASSERT_TRUE(s.set_value("Software\\App", "", std::string("The \"app\"")).ok());
  const std::string text = read_file(file());
  const std::string header = std::string(kStoreHeader) + "\n";
  ASSERT_TRUE(text.starts_with(header));
  // Drops the header block up to the first blank line. Adding 1 and not 2 keeps the second line
  // break, which is why the expected text starts with one.
  const std::string body = text.substr(text.find("\n\n") + 1);
  // The order is sorted, not that of the calls: App comes before Empty although it was created
  // later, and the default value "@" before Count. The number 42 becomes 2a, padded to eight hex
  // digits. Software has no line of its own because its children imply it, while Empty needs one
  // to exist at all.
  EXPECT_EQ(body,
            "\n[Software\\App]\n"
            "@=\"The \\\"app\\\"\"\n"
            "\"Count\"=dword:0000002a\n"
            "\n[Software\\Empty]\n");

  // Windows line ends, comments, blank lines, spaces around "=", any case.
  tmp.write("root/registry.reg", header +
                                     "; a comment\r\n"
                                     "# another\n"
                                     "\n"
                                     "  [Software\\App]  \r\n"
                                     "\"Count\" = DWORD:FF\n"
                                     "@ = \"x\"\n");
  auto data = store().load();
  ASSERT_TRUE(data.ok()) << data.error();
  // Eight digits are written, but fewer are accepted: FF is 255. Key and value name are asked for
  // in another letter case than the file has.
  EXPECT_EQ(*data.value().find_value("software\\APP", "count"), RegValue(std::uint32_t{255}));
  EXPECT_EQ(*data.value().find_value("Software\\App", ""), RegValue(std::string("x")));
  EXPECT_NE(data.value().find_key("Software"), nullptr) << "a key implies its parents";
}

TEST_F(RegistryStoreTest, NamesMatchInAnyLetterCaseAndKeepTheirFirstCase) {
  RegistryStore s = store();
  ASSERT_TRUE(s.create_key("Software\\Classes\\CLSID\\{ABC}").ok());
  ASSERT_TRUE(s.create_key("SOFTWARE\\classes").ok());
  ASSERT_TRUE(s.set_value("software\\classes\\clsid\\{abc}", "AppID", std::string("1")).ok());
  ASSERT_TRUE(s.set_value("Software\\Classes\\CLSID\\{ABC}", "APPID", std::string("2")).ok());
  auto data = s.load();
  ASSERT_TRUE(data.ok());
  // Software, Classes, CLSID and {ABC}: the second create_key names an existing key in other
  // letters and adds nothing.
  ASSERT_EQ(data.value().keys().size(), 4u);
  const RegKeyEntry* key = data.value().find_key("SOFTWARE\\CLASSES\\CLSID\\{abc}");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->path, "Software\\Classes\\CLSID\\{ABC}");
  // Setting APPID found the value AppID and replaced its data, so the name from the first call
  // stays with the text from the second.
  ASSERT_EQ(key->values.size(), 1u);
  EXPECT_EQ(key->values[0].name, "AppID");
  EXPECT_EQ(key->values[0].data, RegValue(std::string("2")));
}

TEST_F(RegistryStoreTest, DeletesValuesAndWholeTreesOnly) {
  RegistryStore s = store();
  // The last two keys begin with the same characters as A\B but are not below it. A deletion that
  // compared plain text without the separator would take them along.
  for (const char* k : {"A\\B\\C", "A\\B\\D", "A\\BB", "A\\B.x"}) ASSERT_TRUE(s.create_key(k).ok());
  ASSERT_TRUE(s.set_value("A", "v", std::string("1")).ok());
  ASSERT_TRUE(s.set_value("A", "w", std::string("2")).ok());

  // Each deletion says whether there was anything to delete.
  EXPECT_EQ(s.delete_value("A", "V").value(), true);
  EXPECT_EQ(s.delete_value("A", "v").value(), false);
  EXPECT_EQ(s.delete_value("A\\Missing", "v").value(), false);
  EXPECT_EQ(s.delete_tree("a\\b").value(), true);
  EXPECT_EQ(s.delete_tree("A\\B").value(), false);
  // A value is not given a key on the way: the key has to be created first, and A\B has just been
  // deleted.
  auto missing = s.set_value("A\\B", "v", std::string("1"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("no key A\\B"), std::string::npos) << missing.error();

  auto data = s.load();
  ASSERT_TRUE(data.ok());
  std::vector<std::string> left;
  for (const RegKeyEntry& k : data.value().keys()) left.push_back(k.path);
  // A survives the loss of its child, and "." sorts before "B", so A\B.x comes before A\BB.
  EXPECT_EQ(left, (std::vector<std::string>{"A", "A\\B.x", "A\\BB"}));
  EXPECT_NE(data.value().find_value("A", "w"), nullptr);
}

TEST_F(RegistryStoreTest, RefusesWhatItCannotHoldAndWritesNothing) {
  struct Case {
    const char* name;
    std::string key;
    std::string value_name;
    std::string text;
  };
  // The texts with a NUL are built with their length, 3, because a plain literal would end at the
  // NUL and test only "a".
  const Case cases[] = {
      {"empty key", "", "v", "x"},
      {"leading separator", "\\Software", "v", "x"},
      {"trailing separator", "Software\\", "v", "x"},
      {"empty name inside", "Software\\\\Classes", "v", "x"},
      {"line break in a key", "Soft\nware", "v", "x"},
      {"NUL in a value name", "Software", std::string("a\0b", 3), "x"},
      {"NUL in a text", "Software", "v", std::string("a\0b", 3)},
  };
  RegistryStore s = store();
  ASSERT_TRUE(s.create_key("Software").ok());
  const std::string before = read_file(file());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = s.create_key(c.key);
    auto set = s.set_value(c.key, c.value_name, c.text);
    // The two NUL cases use the good key Software, which exists already: create_key succeeds there
    // without changing the file, and only set_value has to refuse.
    EXPECT_EQ(created.ok(), c.key == "Software");
    EXPECT_FALSE(set.ok());
  }
  EXPECT_EQ(read_file(file()), before);
}

TEST_F(RegistryStoreTest, DamagedFileIsReportedWithItsLineAndNeverReplaced) {
  const std::string header = std::string(kStoreHeader) + "\n";
  struct Case {
    const char* name;
    std::string text;
    const char* line;
  };
  const Case cases[] = {
      {"another file", "[Software]\n", "line 1:"},
      {"a newer format", "parchlet-markdown registry, format 2\n", "line 1:"},
      {"value before any key", header + "\"a\"=\"b\"\n", "line 2:"},
      {"unclosed key", header + "[Software\n", "line 2:"},
      {"unclosed quote", header + "[K]\n\"a\"=\"b\n", "line 3:"},
      {"unknown escape", header + "[K]\n\"a\"=\"\\q\"\n", "line 3:"},
      {"escaped NUL", header + "[K]\n\"a\"=\"\\x00\"\n", "line 3:"},
      {"dword too long", header + "[K]\n\"a\"=dword:123456789\n", "line 3:"},
      {"text after the value", header + "[K]\n\"a\"=\"b\" c\n", "line 3:"},
      {"no equals sign", header + "[K]\n\"a\" \"b\"\n", "line 3:"},
      {"cut short", header + "[K]\n\"a\"=\"b", "line 3:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tmp.write("root/registry.reg", c.text);
    auto data = store().load();
    ASSERT_FALSE(data.ok());
    EXPECT_NE(data.error().find("the registry store " + file().string() + " is damaged, " + c.line), std::string::npos)
        << data.error();

    // A writer reads the file before changing it, so it stops with the same message as load. Going
    // on from an empty store would have wiped the rows a person could still repair.
    auto written = store().create_key("Software\\New");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), data.error());
    EXPECT_EQ(read_file(file()), c.text);
  }
}

TEST_F(RegistryStoreTest, AWriterKilledInTheMiddleOfAWriteLeavesTheOldContent) {
  RegistryStore s = store();
  ASSERT_TRUE(s.create_key("Software\\App").ok());
  ASSERT_TRUE(s.set_value("Software\\App", "v", std::string("old")).ok());
  const std::string before = read_file(file());

  // The kernel stops the child with SIGXFSZ once its new content passes
  // the size limit: a real death halfway through writing the new file.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The extra 1000 bytes leave room for small writes, while the new value of 100000 characters
    // is sure to pass the limit partway.
    rlimit size{static_cast<rlim_t>(before.size() + 1000), static_cast<rlim_t>(before.size() + 1000)};
    ::setrlimit(RLIMIT_FSIZE, &size);
    auto st = RegistryStore(file()).set_value("Software\\App", "v", std::string(100000, 'n'));
    ::_exit(st.ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that ended by _exit, with either code, was not interrupted, and the checks below would
  // prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child should have died in the write";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  // Had the child written into the store file itself, the old rows would be cut off or overwritten
  // by now.
  EXPECT_EQ(read_file(file()), before);
  auto data = store().load();
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(*data.value().find_value("Software\\App", "v"), RegValue(std::string("old")));

  // The next writer finishes the work and clears what the dead one left.
  ASSERT_TRUE(s.set_value("Software\\App", "v", std::string("new")).ok());
  // Only the store and its lock file may remain; any other name would be the dead writer's
  // unfinished file. That the write above got through also shows that the lock did not outlive its
  // holder.
  for (const auto& e : std::filesystem::directory_iterator(file().parent_path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "registry.reg" || name == "registry.reg.lock") << name;
  }
  EXPECT_EQ(*store().get_value("Software\\App", "v").value(), RegValue(std::string("new")));
}

TEST_F(RegistryStoreTest, AMissingFileIsAnEmptyStoreAndAMissingValueIsNothing) {
  auto data = store().load();
  ASSERT_TRUE(data.ok());
  EXPECT_TRUE(data.value().keys().empty());
  // Absence is not an error: the result is ok but holds no value, which keeps a missing key or
  // value apart from a store that cannot be read.
  auto value = store().get_value("Software", "v");
  ASSERT_TRUE(value.ok());
  EXPECT_FALSE(value.value().has_value());
  EXPECT_FALSE(std::filesystem::exists(file())) << "reading creates nothing";
}

}  // namespace
}  // namespace pm::registry
