// An application's strings in its user's language: a chain of compiled files, one per locale,
// looked up key by key from the most preferred locale to the language the strings were written
// in, as gettext, Qt and ICU fall back.
//
// Each member is a compiled_view, so every answer is a view into a member's image, found without
// allocating. Any number of threads may query one open catalog at once; opening, closing, moving
// and destroying need it to themselves. Views stay valid until the catalog is closed, reopened,
// moved from or destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "stg/compiled_view.h"

namespace kel::stg {

// The locales to try for a locale name as systems spell it, most specific first:
// "ll_CC.codeset@modifier" gives ll_CC@modifier, ll@modifier, ll_CC, ll; the codeset is dropped
// and a Windows name's '-' becomes '_' ("de-AT" gives de_AT, de). Empty for C and POSIX (with or
// without a codeset), for an empty name, and for a name with anything but ASCII letters, digits,
// '_' and '-' around its codeset, which could not name a file beside the others.
INIC_EXPORT std::vector<std::u16string> locale_chain(std::u16string_view name);

// The user's locales, most preferred first, each followed by its fallbacks (locale_chain),
// duplicates dropped. The locale in effect is the first non-empty of LC_ALL, LC_MESSAGES and
// LANG; on Windows, when none is set, the user's UI languages. When it is C or POSIX the list is
// empty; otherwise the colon-separated LANGUAGE comes first, then the locale in effect. Reads
// the environment on every call, and nothing else does: catalog::open never looks at it.
INIC_EXPORT std::vector<std::u16string> locales_from_environment();

class INIC_EXPORT catalog {
 public:
  // A member that exists but could not be opened, so the chain goes on without it.
  struct open_failure {
    std::u16string path;
    std::u16string locale;
    compiled_view::open_error error;
    std::uint32_t error_code;  // the platform's, as compiled_view::error_code()
  };

  struct answer {
    std::u16string_view value;
    std::u16string_view locale;  // the member's that gave it
  };

  // A key of the source language's file, as it is looked up.
  struct key_name {
    std::u16string_view section;
    std::u16string_view key;
  };

  catalog() = default;
  catalog(catalog&& other) noexcept = default;
  catalog& operator=(catalog&& other) noexcept = default;
  catalog(const catalog&) = delete;
  catalog& operator=(const catalog&) = delete;
  ~catalog() = default;

  // Opens one member per locale: locales in order up to the first that equals source, then
  // source, the language the strings were written in; a locale listed twice is opened once. The
  // path of each is pattern with its one "{locale}" replaced by the locale's name. A member
  // whose file does not exist is left out silently; one that exists but cannot be opened (damaged,
  // too large, unreadable) is left out and listed in failures(). False, with nothing open, when
  // source's member cannot be opened (missing included; failures() ends with it) or pattern does
  // not hold "{locale}" exactly once (failures() then holds the pattern, error CannotOpen,
  // ERROR_INVALID_PARAMETER). A locale name that is empty, "." or "..", or holds '/', '\\' or NUL
  // is refused as a member that cannot be opened is, with ERROR_INVALID_NAME. Whatever was open is
  // closed first.
  bool open(std::u16string_view pattern, std::span<const std::u16string> locales,
            std::u16string_view source,
            compiled_view::image_mode image = compiled_view::image_mode::read);
  void close();

  bool is_open() const { return !members_.empty(); }
  // The members that could not be opened by the last open, in the chain's order.
  const std::vector<open_failure>& failures() const { return failures_; }

  // ---- The members, most preferred first; the last is the source language's. A member is a
  // position below member_count(); any other raises std::out_of_range.
  std::size_t member_count() const { return members_.size(); }
  std::u16string_view locale(std::size_t member) const { return members_.at(member).locale; }
  const compiled_view& view(std::size_t member) const { return members_.at(member).view; }

  // ---- Lookups. The first member with a non-empty value for the key answers; an empty value
  // falls through to the next member, except in the source language's, whose value answers as it
  // stands.
  // Every unit compared, as compiled_view::find; nothing when no member has the key.
  std::optional<answer> find(std::u16string_view section, std::u16string_view key) const;
  // As compiled_view::get_string: empty for a null or empty section or key, def (null: empty) when
  // no member has the key.
  std::u16string_view get_string(const char16_t* section, const char16_t* key,
                                 const char16_t* def = nullptr) const;
  // Section and key as UTF-8, as compiled_view takes them: decoded once (ill-formed bytes as
  // U+FFFD; names of more than 256 bytes cost one allocation); empty for an empty section or key,
  // def when no member has the key.
  std::u16string_view get_string(std::string_view section, std::string_view key,
                                 std::u16string_view def = {}) const;

  // The keys of the source language's file, in its order, that have a non-empty value there and
  // none in the member: what falls through it, for an "untranslated" log. Empty for the source
  // language's own member.
  std::vector<key_name> untranslated(std::size_t member) const;

 private:
  struct chain_member {
    std::u16string locale;
    compiled_view view;
  };

  std::vector<chain_member> members_;
  std::vector<open_failure> failures_;
};

}  // namespace kel::stg
