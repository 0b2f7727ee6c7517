// Plural sets as inic-check reads them: the keys Files[one], Files[few], ... of one message, and
// the language whose CLDR rules say which of them a translation must hold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <inic/strings/plural_category.h>

namespace inic::tools {

using kel::stg::plural_category;

// A key of a plural set: Files[few] is the category few of the set Files.
struct PluralKey {
  std::u16string_view set;
  plural_category category;
};
std::optional<PluralKey> PluralKeyOf(std::u16string_view key);
// The key of category c of a set: Files[other].
std::u16string PluralKeyName(std::u16string_view set, plural_category c);

// A locale as --locale takes it: a language of two or three small letters, an optional region
// (_AT, _419), then an optional codeset and modifier (.UTF-8, @latin).
bool IsLocaleName(std::string_view locale);

// The locale a file's name tells: its stem when that is a language with an optional region
// (pl.ini, de_AT.ini), else a two-letter language with an optional region that ends the stem
// after '_', '-' or '.' (strings_pt_BR.ini, app.de.bin); empty when it tells none.
std::string LocaleOfFileName(std::string_view path);

// The language a translation's plural sets follow, and what its rules give.
class PluralLanguage {
 public:
  // From option (--locale) unless it is empty, else from the file's name.
  PluralLanguage(std::string_view option, std::string_view fileName);

  // Whether the language's rules are known. Required are the categories a count from 0 to 1,000
  // takes, and other. Without the rules every category is accepted and none required, and
  // unruled() says why; it is empty in a build without the rules.
  bool ruled() const { return ruled_; }
  const std::string& unruled() const { return unruled_; }

  bool Has(plural_category c) const { return !ruled_ || categories_.contains(c); }
  bool Requires(plural_category c) const { return ruled_ && required_.contains(c); }
  // The smallest count from 0 that takes a required category other than other, for messages.
  std::int64_t ExampleOf(plural_category c) const { return examples_[std::size_t(c)]; }
  const std::string& locale() const { return locale_; }
  // "pl from the file's name", "pl from --locale".
  const std::string& described() const { return described_; }

 private:
  bool ruled_ = false;
  std::string unruled_;
  std::string locale_;
  std::string described_;
  kel::stg::plural_categories categories_;
  kel::stg::plural_categories required_;
  std::array<std::int64_t, kel::stg::plural_category_count> examples_{};
};

}  // namespace inic::tools
