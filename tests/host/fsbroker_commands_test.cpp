#include "fake_host.hpp"
#include <gtest/gtest.h>

#include "commands/dispatch.hpp"
#include "fake_host.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;

using InlineHost = testing::FakeHost;

Answer call(AppState& state, const std::string& name, json args) {
  testing::FakeHost host;
  const Dispatcher d(host_commands());
  std::optional<Answer> answer;
  EXPECT_TRUE(d.dispatch({state, host}, name, std::move(args), [&](Answer a) { answer.emplace(std::move(a)); }));
  return answer ? std::move(*answer) : Answer(fail("no answer"));
}

std::vector<std::string> keys(const json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  std::sort(out.begin(), out.end());
  return out;
}

const std::vector<std::pair<std::string, json>> kBrokerCalls = {
    {"fs_tree", {{"includeData", false}}},
    {"fs_read_text", {{"rel", "a.md"}}},
    {"fs_stat", {{"rel", "a.md"}}},
    {"fs_asset", {{"rel", "p.png"}}},
    {"fs_search", {{"query", "x"}, {"includeData", false}}},
    {"fs_backlinks", {{"rel", "a.md"}}},
    {"resolve_link", {{"docRel", ""}, {"href", "a.md"}}},
};

TEST(BrokerCommands, NoRoot) {
  AppState state;
  for (const auto& [name, args] : kBrokerCalls) {
    Answer a = call(state, name, args);
    EXPECT_EQ(a ? a->dump() : a.error(), "no_root") << name;
  }
}

TEST(BrokerCommands, AnswersThroughTheDispatcher) {
  BrokerFolder dir;
  dir.write("notes/a.md", "# A\nsee [[b]]\n");
  dir.write("notes/guide/b.md", "[a](../a.md) and b");
  dir.write("notes/p.png", "png");
  dir.write("secret.md", "beside the root");
  AppState state(dir.base() / "notes", std::nullopt);

  Answer text = call(state, "fs_read_text", {{"rel", "a.md"}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "# A\nsee [[b]]\n");
  EXPECT_EQ(call(state, "fs_read_text", {{"rel", "../secret.md"}}).error(), "out_of_root");
  EXPECT_EQ(call(state, "fs_asset", {{"rel", "p.png"}}).value(), "data:image/png;base64,cG5n");

  Answer tree = call(state, "fs_tree", {{"includeData", false}});
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ((*tree)["name"], "notes");
  EXPECT_EQ(keys(*tree), (std::vector<std::string>{"children", "isDir", "name", "rel"}));
  const json& guide = (*tree)["children"][0];
  EXPECT_EQ(keys(guide), (std::vector<std::string>{"children", "isDir", "name", "rel"}));
  EXPECT_EQ(keys(guide["children"][0]), (std::vector<std::string>{"isDir", "modifiedMs", "name", "rel"}));
  EXPECT_EQ(guide["children"][0]["rel"], "guide/b.md");

  Answer st = call(state, "fs_stat", {{"rel", "guide"}});
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(keys(*st), (std::vector<std::string>{"createdMs", "modifiedMs", "size"}));

  Answer found = call(state, "fs_search", {{"query", " B"}, {"includeData", false}});
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(keys((*found)[0]), (std::vector<std::string>{"hits", "name", "rel", "truncated"}));
  EXPECT_EQ((*found)[0]["hits"][0],
            json({{"line", 1}, {"ordinal", 0}, {"preview", "[a](../a.md) and b"}, {"start", 16}, {"len", 2}}));

  Answer links = call(state, "fs_backlinks", {{"rel", "a.md"}});
  ASSERT_TRUE(links) << links.error();
  EXPECT_EQ(*links, json::parse(R"([{"rel":"guide/b.md","name":"b.md","count":1,"previews":["[a](../a.md) and b"]}])"));

  Answer link = call(state, "resolve_link", {{"docRel", "guide/b.md"}, {"href", "../a.md"}});
  ASSERT_TRUE(link);
  const std::string root = (dir.base() / "notes").string();
  EXPECT_EQ(*link, json({{"targetAbs", root + "/a.md"}, {"higherAbs", root}, {"inRoot", true}}));
}

}  // namespace
}  // namespace pm
