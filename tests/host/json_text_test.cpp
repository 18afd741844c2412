/*
 * Checks json_text against nlohmann's own dump, which general wraps as the reference. Valid
 * strings are also parsed back, so agreement with the reference is not the only proof. Ordered
 * records are compared with literal text instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json_text.hpp"

namespace pm {
namespace {

using nlohmann::json;

// Compact, with non-ASCII text left as it is; invalid UTF-8 becomes U+FFFD, where the default
// handler would throw.
std::string general(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(JsonText, StringsAreWrittenAsTheGeneralWriterWritesThem) {
  std::string every_control;
  for (int c = 0; c < 0x20; ++c) every_control.push_back(static_cast<char>(c));
  // The explicit length 12 keeps the NUL inside the string, and the last case puts its only
  // escapes behind 3 MiB of plain text.
  const std::string cases[] = {
      "",
      "plain text",
      "\"quoted\" and back\\slash at the end\\",
      every_control,
      "line\r\nnext\ttab\x7f del",
      "Grüße, 日本語, emoji \xF0\x9F\x98\x80, U+2028 \xE2\x80\xA8 and U+FEFF \xEF\xBB\xBF",
      std::string("nul \0 inside", 12),
      std::string(3 * 1024 * 1024, 'x') + "\"\n",
  };
  for (const std::string& s : cases) {
    EXPECT_EQ(json_text(json(s)), general(json(s))) << s.substr(0, 40);
    EXPECT_EQ(json::parse(json_text(json(s))).get<std::string>(), s);
  }
}

TEST(JsonText, InvalidUtf8AndOtherValuesAreLeftToTheGeneralWriter) {
  const json cases[] = {
      json(std::string("broken \xC3 and \xFF bytes")),
      json(std::string("a lone surrogate \xED\xA0\x80")),
      json::object({{"text", "x\ny"}, {"n", 1}}),
      json::object({{"text", std::string("broken \xC3")}, {"size", 9}, {"modifiedMs", nullptr}}),
      json::object({{"text", std::string(3 * 1024 * 1024, 'x') + "\"\n"}, {"next", 3145730u}}),
      json::array({"a", nullptr, true, 1.5}),
      json(nullptr),
  };
  for (const json& value : cases) EXPECT_EQ(json_text(value), general(value)) << general(value);
}

// Plain json would sort the keys and write args first; ordered_json keeps insertion order, nested
// objects included.
TEST(JsonText, ObjectsKeepTheirMembersInTheirOwnOrder) {
  nlohmann::ordered_json record;
  record["root"] = "/notes";
  record["initialDoc"] = nullptr;
  record["args"] = nlohmann::ordered_json::object({{"z", 1}, {"a", "x\ny"}});
  EXPECT_EQ(json_text(record), R"({"root":"/notes","initialDoc":null,"args":{"z":1,"a":"x\ny"}})");
  EXPECT_EQ(json_text(nlohmann::ordered_json("line\n")), R"("line\n")");
}

}  // namespace
}  // namespace pm
