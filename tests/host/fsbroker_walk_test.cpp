// The document walk hands documents over in the order of the plain listing
// (list_documents), whatever the number of readers and the shape of the
// folder, and a walk whose command has its answer in the first documents
// reads little past them.
#include <gtest/gtest.h>

#include <atomic>

#include "commands/broker.hpp"
#include "fsbroker/search.hpp"
#include "fsbroker/walk.hpp"
#include "fsbroker_fixture.hpp"

namespace pm {
namespace {

using testing::BrokerFolder;

std::vector<std::string> walked(const RootRef& root, unsigned threads) {
  std::vector<std::string> out;
  DocumentVisitor v;
  v.scan = [](const DocumentRef& doc, std::string_view) -> std::any { return doc.rel; };
  v.merge = [&](const DocumentRef& doc, std::any& found) {
    EXPECT_EQ(std::any_cast<std::string>(found), doc.rel);
    out.push_back(doc.rel);
    return true;
  };
  document_walk(root, false, threads, v);
  return out;
}

TEST(Walk, SameOrderAsThePlainListing) {
  BrokerFolder dir;
  // Deep chains, wide folders, empty folders, folders of folders only, and
  // names whose sibling order is not their byte order.
  std::uint64_t seed = 7;
  auto next = [&] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (int i = 0; i < 400; ++i) {
    std::string rel;
    const int depth = static_cast<int>(next() % 6);
    for (int d = 0; d < depth; ++d) rel += std::string(next() % 2 ? "B" : "a") + std::to_string(next() % 4) + "/";
    dir.write(rel + (next() % 3 ? "n" : "N") + std::to_string(i) + ".md", "x");
  }
  dir.mkdir("empty/deeper");
  std::string deep;
  for (int d = 0; d < 34; ++d) deep += "d/";
  dir.write(deep + "too-deep.md", "x");
  dir.write("d/d/shallow.md", "x");
  std::vector<std::string> plain;
  for (const DocumentRef& d : list_documents(dir.root(), false)) plain.push_back(d.rel);
  ASSERT_EQ(plain.size(), 401u);  // the 400 and shallow.md; nothing at depth 32 or more
  for (unsigned threads : {1u, 2u, 7u, 32u}) EXPECT_EQ(walked(dir.root(), threads), plain) << threads;
}

// The search's limit reached in the first documents of a large folder: the
// answer is the one-reader answer, and the walk read about a reader's
// window past it, not the folder.
TEST(Walk, StopsWhereTheAnswerIsComplete) {
  BrokerFolder dir;
  std::string full;
  for (int k = 0; k < 200; ++k) full += "ab\n";
  for (int f = 0; f < 40; ++f)
    for (int i = 0; i < 25; ++i) dir.write("f" + std::to_string(100 + f) + "/n" + std::to_string(i) + ".md", full);
  const auto one = search_json(fs_search(dir.root(), "ab", false, 1).value());
  for (unsigned threads : {1u, 4u}) {
    EXPECT_EQ(search_json(fs_search(dir.root(), "ab", false, threads).value()), one) << threads;
    std::atomic<int> scanned{0};
    int merged = 0;
    DocumentVisitor v;
    v.scan = [&](const DocumentRef&, std::string_view) -> std::any {
      ++scanned;
      return 1;
    };
    v.merge = [&](const DocumentRef&, std::any&) { return ++merged < 10; };
    document_walk(dir.root(), false, threads, v);
    EXPECT_EQ(merged, 10) << threads;
    // The first folder's run, and at most the window of 32 documents per
    // reader begun before the stop (each run is read whole).
    EXPECT_LE(scanned.load(), static_cast<int>(25 + 32 * threads + 25 * threads)) << threads;
  }
  EXPECT_EQ(fs_search(dir.root(), "ab", false, 4)->size(), 10u);
}

// A folder met by its path: listed; gone, a file or a link, passed over;
// unreadable, passed over and named without its final "/". (As nobody:
// root may read any folder.)
TEST(Walk, AFolderByItsPathIsListedPassedOverOrNamed) {
  BrokerFolder dir;
  std::filesystem::permissions(dir.base(), std::filesystem::perms(0755));
  dir.write("a/x.md");
  dir.write("a/b/y.md");
  dir.write("locked/z.md");
  dir.write("note.md");
  dir.link("link", "a");
  std::filesystem::permissions(dir.base() / "locked", std::filesystem::perms::none);
  const RootRef root = dir.root();
  const std::string got = testing::run_as_nobody([&] {
    UnreadableFolders unreadable;
    std::string out;
    for (const char* rel : {"", "a/", "a/b", "locked/", "gone/", "note.md", "link/", "link/b"}) {
      const auto folder = list_below_root(root, rel, false, &unreadable);
      out += std::string(rel) + "=" +
             (folder ? std::to_string(folder->listing.folders.size()) + "+" +
                           std::to_string(folder->listing.files.size())
                     : "-") +
             " ";
    }
    return out + "| " + testing::join(unreadable.sorted());
  });
  std::filesystem::permissions(dir.base() / "locked", std::filesystem::perms(0755));
  EXPECT_EQ(got, "=2+1 a/=1+1 a/b=0+1 locked/=- gone/=- note.md=- link/=- link/b=- | locked");
}

}  // namespace
}  // namespace pm
