// Identifiers in the registry form, and compared by value.
#include <gtest/gtest.h>

#include "com/guid.hpp"
#include "registration/identifiers.hpp"

namespace pm::com {
namespace {

TEST(Guid, ReadsTheRegistryFormInEitherCaseAndWritesUpperCase) {
  constexpr GUID upper = guid("{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}");
  // The same digits in lower case must give an equal value, so case matters neither in reading nor
  // in comparing.
  auto lower = parse_guid("{7c3a6e9b-2d4f-4e8a-9b1c-5f6a7d8e9c01}");
  ASSERT_TRUE(lower.has_value());
  EXPECT_EQ(*lower, upper);
  // The first three groups are read as numbers. The last two groups fill Data4 byte by byte in
  // printed order, from 9B to 01.
  EXPECT_EQ(upper.Data1, 0x7C3A6E9Bu);
  EXPECT_EQ(upper.Data2, 0x2D4F);
  EXPECT_EQ(upper.Data3, 0x4E8A);
  EXPECT_EQ(upper.Data4[0], 0x9B);
  EXPECT_EQ(upper.Data4[7], 0x01);
  EXPECT_EQ(to_registry_string(upper), pm::previewer::kClsidText);
  EXPECT_EQ(to_registry_string(*parse_guid(pm::previewer::kAppIdText)), "{6D2B5079-2F0B-48DD-AB7F-97CEC514D30B}");
  EXPECT_NE(upper, guid("{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C02}"));
}

TEST(Guid, RefusesAnythingElse) {
  // In turn: empty, no braces, a digit short, a digit too many, a space for a hyphen, a misplaced
  // hyphen, a letter beyond F, round brackets, and a plus sign, which common number parsers would
  // accept.
  for (const char* bad : {"", "7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01", "{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C0}",
                          "{7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C011}", "{7C3A6E9B 2D4F-4E8A-9B1C-5F6A7D8E9C01}",
                          "{7C3A6E9B-2D4F-4E8A-9B1C5-F6A7D8E9C01}", "{7C3A6E9G-2D4F-4E8A-9B1C-5F6A7D8E9C01}",
                          "(7C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01)", "{+C3A6E9B-2D4F-4E8A-9B1C-5F6A7D8E9C01}"}) {
    EXPECT_FALSE(parse_guid(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace pm::com
