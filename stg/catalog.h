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
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <inic/platform/export.h>
#include <inic/stg/compiled_view.h>
#include <inic/stg/format_argument.h>

namespace kel::stg {

// The locales to try for a locale name as systems spell it, most specific first:
// "ll_CC.codeset@modifier" gives ll_CC@modifier, ll@modifier, ll_CC, ll; the codeset is dropped
// and a Windows name's '-' becomes '_' ("de-AT" gives de_AT, de). Empty for C and POSIX (with or
// without a codeset), for an empty name, and for a name with anything but ASCII letters, digits,
// '_' and '-' around its codeset, which could not name a file beside the others.
INIC_EXPORT std::vector<std::u16string> locale_chain(std::u16string_view name);

// The user's locales, most preferred first, each followed by its fallbacks (locale_chain),
// duplicates dropped. The locale in effect is the first non-empty of LC_ALL, LC_MESSAGES and
// LANG; on Windows, when none is set, the user's UI languages. When it is exactly C or POSIX the
// list is empty; otherwise (C.UTF-8 included, as gettext reads it) the colon-separated LANGUAGE
// comes first, then the locale in effect. Reads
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

  // A member's value that format or plural could not use, and why ("a string where %d wants an
  // integer", "no argument for %3$s", "malformed directive at byte 7", ...). key is the key
  // looked up: Name[few] for a plural.
  struct broken_translation {
    std::u16string_view locale;
    std::string_view section;
    std::string_view key;
    std::string_view why;
  };
  using broken_translation_handler = std::function<void(const broken_translation&)>;

  catalog();
  catalog(catalog&& other) noexcept;
  catalog& operator=(catalog&& other) noexcept;
  catalog(const catalog&) = delete;
  catalog& operator=(const catalog&) = delete;
  ~catalog();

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
  // Section and key as UTF-8, as compiled_view takes them: hashed once for all members, decoded
  // once unless ASCII (ill-formed bytes as U+FFFD; a name that is not all ASCII and longer than
  // 256 bytes costs one allocation); empty for an empty section or key, def when no member has
  // the key.
  std::u16string_view get_string(std::string_view section, std::string_view key,
                                 std::u16string_view def = {}) const;

  // The value as a program prints it (stg/text.h): UTF-8, escapes expanded; names as the UTF-8
  // get_string takes them, def as it stands when no member has the key. The second form writes
  // into out as snprintf does, allocating nothing, and returns the bytes the whole text takes.
  std::string get_text(std::string_view section, std::string_view key,
                       std::string_view def = {}) const;
  std::size_t get_text(std::string_view section, std::string_view key, char* out, std::size_t size,
                       std::string_view def = {}) const;

  // ---- Messages with arguments, in library inic::strings (link it to use them).
  //
  // format gives the value as get_text does, with the arguments put into its printf directives
  // (%[n$][flags][width][.precision][hh|h|l|ll|z|j|t] and one of diouxXcsfFeEgGaA, %% for a
  // percent sign; {0} is text), formatted by {fmt}'s printf: diouxXc take an integer or a
  // character, the others a floating-point number, s a string (UTF-16 ones as UTF-8); * takes
  // the next integer, in a directive without n$ only; a width or precision is at most 4096. A
  // member's value whose directives do not fit the arguments (one missing, a string where a
  // number is passed, %n, numbered and unnumbered mixed, a malformed directive) is skipped as an
  // empty one is, and reported to the handler once per member and key while the catalog stays
  // open; when the source language's own value does not fit, format_error is raised. Nothing
  // when no member has the key. The _to forms write into out as get_text does; they allocate
  // only for a format string or arguments of more than a few kilobytes, or more than 16
  // arguments.
  //
  // plural picks a plural message's form for n by the CLDR rules of each member's language: the
  // keys Name[zero], Name[one], Name[two], Name[few], Name[many] and Name[other]. A member
  // without the form n takes answers with its Name[other]; one with neither falls through to
  // the next, whose own rules pick again. n is not an argument: pass it among args to print it.
  // A member's rules are opened (ICU) when a plural first reaches it; that may allocate, and
  // raises std::runtime_error if ICU's data cannot be loaded.
  template <class... Args>
  std::string format(std::string_view section, std::string_view key, const Args&... args) const {
    const format_argument list[] = {format_argument(args)..., format_argument()};
    return vformat(section, key, std::span(list, sizeof...(Args)));
  }
  template <class... Args>
  std::size_t format_to(char* out, std::size_t size, std::string_view section, std::string_view key,
                        const Args&... args) const {
    const format_argument list[] = {format_argument(args)..., format_argument()};
    return vformat_to(out, size, section, key, std::span(list, sizeof...(Args)));
  }
  template <class... Args>
  std::string plural(std::string_view section, std::string_view name, std::int64_t n,
                     const Args&... args) const {
    const format_argument list[] = {format_argument(args)..., format_argument()};
    return vplural(section, name, n, std::span(list, sizeof...(Args)));
  }
  template <class... Args>
  std::size_t plural_to(char* out, std::size_t size, std::string_view section,
                        std::string_view name, std::int64_t n, const Args&... args) const {
    const format_argument list[] = {format_argument(args)..., format_argument()};
    return vplural_to(out, size, section, name, n, std::span(list, sizeof...(Args)));
  }
  std::string vformat(std::string_view section, std::string_view key,
                      std::span<const format_argument> args) const;
  std::size_t vformat_to(char* out, std::size_t size, std::string_view section,
                         std::string_view key, std::span<const format_argument> args) const;
  std::string vplural(std::string_view section, std::string_view name, std::int64_t n,
                      std::span<const format_argument> args) const;
  std::size_t vplural_to(char* out, std::size_t size, std::string_view section,
                         std::string_view name, std::int64_t n,
                         std::span<const format_argument> args) const;

  // Where broken translations are reported; none by default. Set it before the lookups that may
  // report start, as open: it may be called from any thread that formats.
  void on_broken_translation(broken_translation_handler handler);

  // The keys of the source language's file, in its order, that have a non-empty value there and
  // none in the member: what falls through it, for an "untranslated" log. Empty for the source
  // language's own member.
  std::vector<key_name> untranslated(std::size_t member) const;

 private:
  struct chain_member {
    std::u16string locale;
    compiled_view view;
  };

  // What lookups from several threads share: the reports made, and state that inic::strings
  // keeps for the open members (their plural rules), made once on first use.
  struct shared_state;

  INIC_LOCAL std::optional<answer> find(const lookup_name& section, const lookup_name& key) const;
  // inic::strings calls these two, so they are exported.
  // Calls the handler unless this member and key were reported before.
  void report_broken(std::size_t member, std::string_view section, std::string_view key,
                     std::string_view why) const;
  // The state made by make for the open members, once; destroy ends it at close.
  void* extension(void* (*make)(const catalog&), void (*destroy)(void*)) const;

  std::vector<chain_member> members_;
  std::vector<open_failure> failures_;
  std::unique_ptr<shared_state> shared_;
};

// A message that the program's own source-language value cannot format: a fault of the
// program, not of a translation.
class INIC_EXPORT format_error : public std::runtime_error {
 public:
  format_error(std::string_view section, std::string_view key, std::string_view why);
  ~format_error() override;
  format_error(const format_error&) = default;
  format_error& operator=(const format_error&) = default;
};

}  // namespace kel::stg
