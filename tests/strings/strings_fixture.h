// A catalog of compiled files written for a test, one a member.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <inic/stg/catalog.h>
#include <inic/tests/compiled_fixture.h>
#include <inic/tests/test_support.h>

namespace test {

struct Member {
  std::string locale;
  std::vector<SectionContent> sections;
};

using Locales = std::vector<std::u16string>;

class CatalogFiles {
 public:
  // Writes each member's file and opens them as a chain, most preferred first; the last is the
  // source language's.
  void Open(const std::vector<Member>& members) {
    Locales locales;
    for (const Member& member : members) {
      WriteBytes(scratch_ / ("strings_" + member.locale + ".bin"), Compiled(member.sections));
      locales.push_back(U16(member.locale));
    }
    const std::u16string source = locales.back();
    locales.pop_back();
    ASSERT_TRUE(strings_.open(Pattern(), locales, source));
    ASSERT_EQ(strings_.member_count(), members.size());
  }
  std::u16string Pattern() const { return scratch_.Wide("strings_{locale}.bin"); }

  ScratchDir scratch_;
  kel::stg::catalog strings_;
};

class StringsFixture : public ::testing::Test, public CatalogFiles {};

}  // namespace test
