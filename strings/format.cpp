// catalog::format and catalog::plural: a member's value, its escapes expanded, checked against
// the arguments and then formatted by {fmt}'s printf.
//
// Two parts of {fmt}'s detail namespace are used, fmt::detail::buffer and fmt::detail::vprintf:
// they are the only way in {fmt} 9 to have its printf write into memory we own (the caller's
// buffer, without an allocation or a copy) from arguments we build at run time. They are
// pinned to Debian's libfmt-dev 9.1, which .ci installs and the build checks below.
#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <inic/ini/printf_directive.h>
#include <inic/platform/utf8.h>
#include <inic/stg/catalog.h>
#include <inic/stg/text.h>
#include <inic/strings/plural_rules.h>

#if FMT_VERSION < 90000 || FMT_VERSION >= 100000
#error "strings/format.cpp uses fmt::detail::vprintf and fmt::detail::buffer as {fmt} 9 has them"
#endif

namespace kel::stg {
namespace {

using fmt_argument = fmt::basic_format_arg<fmt::printf_context>;

// A width or precision beyond this does not fit: a translation must not make a message of
// gigabytes out of "%999999999d".
constexpr std::uint32_t kLargestWidth = 4096;

// Why a value does not fit, written without allocating: a broken translation's lookups stay as
// cheap as a good one's, the report aside.
class reason {
 public:
  template <class... Args>
  bool set(fmt::format_string<Args...> format, Args&&... args) {
    const auto written =
        fmt::format_to_n(text_.data(), text_.size(), format, std::forward<Args>(args)...);
    size_ = std::min(written.size, text_.size());
    return false;
  }
  std::string_view view() const { return {text_.data(), size_}; }

 private:
  std::array<char, 160> text_;
  std::size_t size_ = 0;
};

// The arguments as {fmt} takes them, made once for all the members a call tries: integers at
// the width printf would be given them, UTF-16 strings as UTF-8.
class call_arguments {
 public:
  explicit call_arguments(std::span<const format_argument> given) : given_(given) {
    std::size_t utf8_bytes = 0;
    for (const format_argument& argument : given) {
      if (argument.type() == format_argument::kind::utf16) {
        utf8_bytes += inic::platform::utf8::EncodedLength(argument.utf16_value());
      }
    }
    char* utf8 = utf8_stack_.data();
    if (utf8_bytes > utf8_stack_.size()) {
      utf8_heap_.resize(utf8_bytes);
      utf8 = utf8_heap_.data();
    }
    fmt_argument* list = list_stack_.items.data();
    if (given.size() > list_stack_.items.size()) {
      list_heap_.resize(given.size());
      list = list_heap_.data();
    }
    for (std::size_t i = 0; i < given.size(); ++i) {
      new (&list[i]) fmt_argument(Convert(given[i], utf8));
    }
    args_ = fmt::basic_format_args<fmt::printf_context>(list, static_cast<int>(given.size()));
  }
  call_arguments(const call_arguments&) = delete;
  call_arguments& operator=(const call_arguments&) = delete;

  std::span<const format_argument> given() const { return given_; }
  fmt::basic_format_args<fmt::printf_context> args() const { return args_; }

 private:
  static fmt_argument Convert(const format_argument& argument, char*& utf8) {
    using fmt::detail::make_arg;
    using ctx = fmt::printf_context;
    switch (argument.type()) {
      case format_argument::kind::signed_integer:
        return argument.is_wide() ? make_arg<ctx>(static_cast<long long>(argument.signed_value()))
                                  : make_arg<ctx>(static_cast<int>(argument.signed_value()));
      case format_argument::kind::unsigned_integer:
        return argument.is_wide()
                   ? make_arg<ctx>(static_cast<unsigned long long>(argument.unsigned_value()))
                   : make_arg<ctx>(static_cast<unsigned>(argument.unsigned_value()));
      case format_argument::kind::floating:
        return make_arg<ctx>(argument.floating_value());
      case format_argument::kind::character:
        return make_arg<ctx>(static_cast<char>(argument.signed_value()));
      case format_argument::kind::utf8: {
        const fmt::string_view text(argument.utf8_value().data(), argument.utf8_value().size());
        return make_arg<ctx>(text);
      }
      case format_argument::kind::utf16: {
        const std::u16string_view units = argument.utf16_value();
        const std::size_t bytes = inic::platform::utf8::EncodedLength(units);
        inic::platform::utf8::EncodeUtf8(units, utf8, bytes);
        const fmt::string_view text(utf8, bytes);
        utf8 += bytes;
        return make_arg<ctx>(text);
      }
      case format_argument::kind::none:
        break;
    }
    return {};
  }

  std::span<const format_argument> given_;
  // Room for the common case, left unmade: each argument is made in place as it is converted.
  union argument_room {
    argument_room() {}
    std::array<fmt_argument, 16> items;
  } list_stack_;
  std::vector<fmt_argument> list_heap_;
  std::array<char, 2048> utf8_stack_;
  std::string utf8_heap_;
  fmt::basic_format_args<fmt::printf_context> args_;
};

// What printf would read an argument as, for a reason: "a string where %d wants an integer".
std::string_view NounOf(format_argument::kind kind) {
  switch (kind) {
    case format_argument::kind::signed_integer:
    case format_argument::kind::unsigned_integer:
      return "an integer";
    case format_argument::kind::floating:
      return "a floating-point number";
    case format_argument::kind::character:
      return "a character";
    case format_argument::kind::utf8:
    case format_argument::kind::utf16:
      return "a string";
    case format_argument::kind::none:
      break;
  }
  return "nothing";
}

bool IsInteger(format_argument::kind kind) {
  return kind == format_argument::kind::signed_integer ||
         kind == format_argument::kind::unsigned_integer;
}

// The value of an integer argument that a * gives, when it fits an int as printf reads it.
std::optional<std::int64_t> StarValue(const format_argument& argument) {
  if (argument.type() == format_argument::kind::signed_integer) {
    const std::int64_t value = argument.signed_value();
    if (value >= INT_MIN && value <= INT_MAX) return value;
  } else if (argument.type() == format_argument::kind::unsigned_integer) {
    if (argument.unsigned_value() <= INT_MAX) {
      return static_cast<std::int64_t>(argument.unsigned_value());
    }
  }
  return std::nullopt;
}

// Whether the argument a directive's * takes fits: an integer no larger than a width may be,
// and for a precision not negative (printf would read that as no precision, {fmt} as 0).
bool StarFits(std::span<const format_argument> args, std::size_t& next, std::string_view spelled,
              std::string_view part, bool precision, reason& why) {
  if (next >= args.size()) return why.set("no argument for the {} of {}", part, spelled);
  const format_argument& argument = args[next++];
  if (!IsInteger(argument.type())) {
    return why.set("{} where the {} of {} wants an integer", NounOf(argument.type()), part,
                   spelled);
  }
  const std::optional<std::int64_t> value = StarValue(argument);
  if (!value || *value > kLargestWidth || *value < -std::int64_t{kLargestWidth}) {
    return why.set("the {} of {} is more than {}", part, spelled, kLargestWidth);
  }
  if (precision && *value < 0) return why.set("a negative precision for {}", spelled);
  return true;
}

// What a conversion reads.
enum class conversion_kind : std::uint8_t {
  integer,      // d i o u x X
  character,    // c: an integer or a character, as printf's int
  floating,     // f F e E g G a A
  string,       // s
  memory,       // n, which writes
  unsupported,  // C S p: what printf reads for them cannot be told from a format_argument
};

conversion_kind KindOf(char conversion) {
  switch (conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return conversion_kind::integer;
    case 'c':
      return conversion_kind::character;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return conversion_kind::floating;
    case 's':
      return conversion_kind::string;
    case 'n':
      return conversion_kind::memory;
    default:
      return conversion_kind::unsupported;
  }
}

// hh h l ll z j t for an integer (not the platforms' I, I32, I64 and q, nor L), at most l for a
// floating-point number, none for a character or a string.
bool LengthFits(conversion_kind reads, std::string_view length) {
  if (length.empty()) return true;
  switch (reads) {
    case conversion_kind::integer:
      return length[0] != 'I' && length != "q" && length != "L";
    case conversion_kind::floating:
      return length == "l";
    default:
      return false;
  }
}

// Whether every directive of text reads an argument of the kind it formats, as printf would
// without undefined behaviour; why says what does not fit.
//
// The language is inic-check's: %[n$][flags][width][.precision][hh|h|l|ll|z|j|t] and one of
// diouxXcsfFeEgGaA, %% a percent sign. A * width or precision takes the next integer argument
// in a directive without n$ (as printf does; in one with n$ printf would need *m$, which neither
// inic-check nor {fmt} reads, so it does not fit). c takes an integer or a character; s a
// string, with no length; the floating conversions a floating-point number, with l at most.
// Arguments no directive reads are fine: a translation may leave a number out.
bool Fits(std::string_view text, std::span<const format_argument> args, reason& why) {
  std::size_t next = 0;
  bool numbered = false;
  bool unnumbered = false;
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at)) {
    if (at + 1 < text.size() && text[at + 1] == '%') {
      at += 2;
      continue;
    }
    const std::optional<inic::PrintfDirective> directive = inic::PrintfDirectiveAt(text, at);
    if (!directive) return why.set("malformed directive at byte {}", at);
    const std::string_view spelled = text.substr(at, directive->end() - at);
    const conversion_kind reads = KindOf(text[directive->conversion]);
    if (reads == conversion_kind::memory) {
      return why.set("{} at byte {}, which would write to memory", spelled, at);
    }
    const std::string_view length =
        text.substr(directive->length, directive->conversion - directive->length);
    const auto flags_end = text.begin() + static_cast<std::ptrdiff_t>(directive->width);
    if (reads == conversion_kind::unsupported || !LengthFits(reads, length) ||
        std::find(text.begin() + static_cast<std::ptrdiff_t>(directive->flags), flags_end, '\'') !=
            flags_end) {
      return why.set("{} at byte {} is not supported", spelled, at);
    }
    (directive->index != 0 ? numbered : unnumbered) = true;
    if (numbered && unnumbered) {
      return why.set("numbered and unnumbered directives mixed, at {} at byte {}", spelled, at);
    }

    const bool star_width = directive->width < text.size() && text[directive->width] == '*';
    const bool star_precision = directive->has_precision() &&
                                directive->precision + 1 < directive->length &&
                                text[directive->precision + 1] == '*';
    if ((star_width || star_precision) && directive->index != 0) {
      return why.set("{} at byte {} is not supported: * in a numbered directive", spelled, at);
    }
    if (star_width) {
      if (!StarFits(args, next, spelled, "*", false, why)) return false;
    } else if (inic::PrintfNumber(text, directive->width, directive->precision) > kLargestWidth) {
      return why.set("the width of {} is more than {}", spelled, kLargestWidth);
    }
    if (star_precision) {
      if (!StarFits(args, next, spelled, ".*", true, why)) return false;
    } else if (directive->has_precision() &&
               inic::PrintfNumber(text, directive->precision + 1, directive->length) >
                   kLargestWidth) {
      return why.set("the precision of {} is more than {}", spelled, kLargestWidth);
    }

    const std::size_t index = directive->index != 0 ? directive->index - 1 : next++;
    if (index >= args.size()) return why.set("no argument for {}", spelled);
    const format_argument::kind kind = args[index].type();
    const bool fits =
        reads == conversion_kind::floating ? kind == format_argument::kind::floating
        : reads == conversion_kind::string
            ? kind == format_argument::kind::utf8 || kind == format_argument::kind::utf16
            : IsInteger(kind) || kind == format_argument::kind::character;
    if (!fits) {
      const std::string_view wanted = reads == conversion_kind::floating ? "a floating-point number"
                                      : reads == conversion_kind::string ? "a string"
                                                                         : "an integer";
      return why.set("{} where {} wants {}", NounOf(kind), spelled, wanted);
    }
    at = directive->end();
  }
  return true;
}

// The caller's buffer as {fmt}'s output: what goes beyond its room is counted and dropped, as
// snprintf does, and the text is ended on a whole UTF-8 sequence.
class bounded_output final : public fmt::detail::buffer<char> {
 public:
  bounded_output(char* out, std::size_t size)
      : buffer(out, 0, size == 0 ? 0 : size - 1), out_(out), size_(size) {}

  // Empties it for another member's text.
  void reset() {
    set(out_, Room());
    clear();
    overflowed_ = false;
    dropped_ = 0;
  }

  // Ends the text with a NUL and returns the bytes the whole text takes.
  std::size_t finish() {
    if (!overflowed_) {
      if (size_ != 0) out_[size()] = '\0';
      return size();
    }
    std::size_t length = Room();
    // The first byte beyond the room decides whether the cut falls inside a sequence.
    char beyond = '\0';
    if (dropped_ != 0) {
      beyond = first_dropped_;
    } else if (size() != 0) {
      beyond = spill_[0];
    }
    auto at_cut = static_cast<unsigned char>(beyond);
    while (length > 0 && (at_cut & 0xC0) == 0x80) {
      --length;
      at_cut = static_cast<unsigned char>(out_[length]);
    }
    if (size_ != 0) out_[length] = '\0';
    return Room() + dropped_ + size();
  }

 private:
  std::size_t Room() const { return size_ == 0 ? 0 : size_ - 1; }

  void grow(std::size_t) override {
    // Called for room that may be there still: what is appended takes what fits.
    if (size() < capacity()) return;
    if (!overflowed_) {
      overflowed_ = true;
      set(spill_.data(), spill_.size());
    } else {
      if (dropped_ == 0) first_dropped_ = spill_[0];
      dropped_ += size();
    }
    clear();
  }

  char* out_;
  std::size_t size_;
  bool overflowed_ = false;
  std::size_t dropped_ = 0;  // bytes beyond the room, once the spill has been emptied
  char first_dropped_ = '\0';
  std::array<char, 256> spill_;
};

// The std::string forms' output.
class string_output {
 public:
  void reset() { buffer_.clear(); }
  fmt::detail::buffer<char>& sink() { return buffer_; }
  std::string take() { return {buffer_.data(), buffer_.size()}; }

 private:
  fmt::memory_buffer buffer_;
};

fmt::detail::buffer<char>& SinkOf(bounded_output& out) {
  return out;
}
fmt::detail::buffer<char>& SinkOf(string_output& out) {
  return out.sink();
}

// A member's value as UTF-8 with its escapes expanded, on the stack unless it is long.
class value_text {
 public:
  std::string_view expand(std::u16string_view value) {
    const std::size_t bytes = write_text(value, stack_.data(), stack_.size());
    if (bytes < stack_.size()) return {stack_.data(), bytes};
    heap_.resize(bytes + 1);
    write_text(value, heap_.data(), heap_.size());
    return {heap_.data(), bytes};
  }

 private:
  std::array<char, 4096> stack_;
  std::string heap_;
};

bool FormatText(std::string_view text, const call_arguments& args, fmt::detail::buffer<char>& out,
                reason& why) {
  try {
    fmt::detail::vprintf(out, fmt::string_view(text.data(), text.size()), args.args());
    return true;
  } catch (const fmt::format_error& error) {
    return why.set("{}", error.what());
  }
}

// Formats the value of the first member, from the most preferred, that has one which fits the
// arguments; value(member) gives a member's value or nothing. An empty value is passed over but
// for the last member's. broken(member, why) hears of each value that does not fit, and may
// raise. False when no member has a value.
template <class Value, class Output, class Broken>
bool FormatFirstFitting(std::size_t members, Value&& value, const call_arguments& args, Output& out,
                        Broken&& broken) {
  value_text text;
  reason why;
  for (std::size_t member = 0; member < members; ++member) {
    const std::optional<std::u16string_view> found = value(member);
    if (!found || (found->empty() && member + 1 < members)) continue;
    const std::string_view utf8 = text.expand(*found);
    if (Fits(utf8, args.given(), why) && FormatText(utf8, args, SinkOf(out), why)) return true;
    out.reset();
    broken(member, why.view());
  }
  return false;
}

// ---- Plural forms.

// Counts below this have their category kept once picked, so that the common ones skip ICU.
constexpr std::size_t kCachedCounts = 256;

struct member_plurals {
  std::once_flag made;
  std::optional<plural_rules> rules;
  // 0 while not known, else the category + 1.
  std::array<std::atomic<std::uint8_t>, kCachedCounts> categories{};
};

// The plural state of an open catalog: one entry a member, its rules opened on first use.
struct plural_state {
  explicit plural_state(std::size_t members)
      : of_member(std::make_unique<member_plurals[]>(members)) {}
  std::unique_ptr<member_plurals[]> of_member;
};

void* MakePluralState(const catalog& strings) {
  return new plural_state(strings.member_count());
}
void DestroyPluralState(void* state) {
  delete static_cast<plural_state*>(state);
}

plural_category Select(const catalog& strings, member_plurals& plurals, std::size_t member,
                       std::int64_t n) {
  const bool cached = n >= 0 && static_cast<std::uint64_t>(n) < kCachedCounts;
  if (cached) {
    const std::uint8_t known =
        plurals.categories[static_cast<std::size_t>(n)].load(std::memory_order_relaxed);
    if (known != 0) return static_cast<plural_category>(known - 1);
  }
  std::call_once(plurals.made,
                 [&] { plurals.rules.emplace(compiled_view::to_utf8(strings.locale(member))); });
  const plural_category category = plurals.rules->select(n);
  if (cached) {
    plurals.categories[static_cast<std::size_t>(n)].store(
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(category) + 1),
        std::memory_order_relaxed);
  }
  return category;
}

// The keys Name[category] of a plural message, built on the stack when the name is short.
class plural_key {
 public:
  explicit plural_key(std::u16string_view name) {
    const std::size_t needed = name.size() + kLongestSuffix;
    units_ = stack_.data();
    if (needed > stack_.size()) {
      heap_.resize(needed);
      units_ = heap_.data();
    }
    std::copy(name.begin(), name.end(), units_);
    name_size_ = name.size();
  }
  plural_key(const plural_key&) = delete;
  plural_key& operator=(const plural_key&) = delete;

  std::u16string_view of(plural_category category) {
    std::size_t size = name_size_;
    units_[size++] = u'[';
    for (const char c : name_of(category)) units_[size++] = static_cast<char16_t>(c);
    units_[size++] = u']';
    return {units_, size};
  }

 private:
  static constexpr std::size_t kLongestSuffix = 7;  // "[other]"
  std::array<char16_t, 256 + kLongestSuffix> stack_;
  std::u16string heap_;
  char16_t* units_;
  std::size_t name_size_;
};

std::string PluralKeyName(std::string_view name, plural_category category) {
  std::string key(name);
  ((key += '[') += name_of(category)) += ']';
  return key;
}

// report(member, key, why) hears of a member's value that does not fit, key as looked up; the
// source language's raises format_error instead.
template <class Output, class Report>
void FormatMessage(const catalog& strings, std::string_view section, std::string_view key,
                   std::span<const format_argument> args, Output& out, Report&& report) {
  if (section.empty() || key.empty()) return;
  const inic::platform::utf8::DecodedName section_units(section);
  const inic::platform::utf8::DecodedName key_units(key);
  const call_arguments prepared(args);
  FormatFirstFitting(
      strings.member_count(),
      [&](std::size_t member) {
        return strings.view(member).find(section_units.text(), key_units.text());
      },
      prepared, out,
      [&](std::size_t member, std::string_view why) {
        if (member + 1 == strings.member_count()) throw format_error(section, key, why);
        report(member, key, why);
      });
}

template <class Output, class Report>
void FormatPlural(const catalog& strings, plural_state& state, std::string_view section,
                  std::string_view name, std::int64_t n, std::span<const format_argument> args,
                  Output& out, Report&& report) {
  if (section.empty() || name.empty()) return;
  const inic::platform::utf8::DecodedName section_units(section);
  const call_arguments prepared(args);
  plural_key key(inic::platform::utf8::DecodedName(name).text());
  const std::size_t members = strings.member_count();
  // The category each member's value was found under, for its report.
  plural_category used = plural_category::other;
  FormatFirstFitting(
      members,
      [&](std::size_t member) -> std::optional<std::u16string_view> {
        const compiled_view& view = strings.view(member);
        const std::int32_t section_index = view.find_section(section_units.text());
        if (section_index == -1) return std::nullopt;
        const auto at = static_cast<std::uint32_t>(section_index);
        const bool last = member + 1 == members;
        used = Select(strings, state.of_member[member], member, n);
        std::optional<std::u16string_view> value = view.find(at, key.of(used));
        if ((!value || (value->empty() && !last)) && used != plural_category::other) {
          used = plural_category::other;
          value = view.find(at, key.of(used));
        }
        return value;
      },
      prepared, out,
      [&](std::size_t member, std::string_view why) {
        const std::string key_name = PluralKeyName(name, used);
        if (member + 1 == members) throw format_error(section, key_name, why);
        report(member, key_name, why);
      });
}

}  // namespace

// ---- The member functions: the loops above, reporting to the catalog's handler.

std::string catalog::vformat(std::string_view section, std::string_view key,
                             std::span<const format_argument> args) const {
  string_output out;
  FormatMessage(
      *this, section, key, args, out,
      [this, section](std::size_t member, std::string_view looked_up, std::string_view why) {
        report_broken(member, section, looked_up, why);
      });
  return out.take();
}

std::size_t catalog::vformat_to(char* out, std::size_t size, std::string_view section,
                                std::string_view key, std::span<const format_argument> args) const {
  bounded_output output(out, size);
  FormatMessage(
      *this, section, key, args, output,
      [this, section](std::size_t member, std::string_view looked_up, std::string_view why) {
        report_broken(member, section, looked_up, why);
      });
  return output.finish();
}

std::string catalog::vplural(std::string_view section, std::string_view name, std::int64_t n,
                             std::span<const format_argument> args) const {
  string_output out;
  if (!is_open()) return {};
  auto& state = *static_cast<plural_state*>(extension(MakePluralState, DestroyPluralState));
  FormatPlural(
      *this, state, section, name, n, args, out,
      [this, section](std::size_t member, std::string_view looked_up, std::string_view why) {
        report_broken(member, section, looked_up, why);
      });
  return out.take();
}

std::size_t catalog::vplural_to(char* out, std::size_t size, std::string_view section,
                                std::string_view name, std::int64_t n,
                                std::span<const format_argument> args) const {
  bounded_output output(out, size);
  if (is_open()) {
    auto& state = *static_cast<plural_state*>(extension(MakePluralState, DestroyPluralState));
    FormatPlural(
        *this, state, section, name, n, args, output,
        [this, section](std::size_t member, std::string_view looked_up, std::string_view why) {
          report_broken(member, section, looked_up, why);
        });
  }
  return output.finish();
}

}  // namespace kel::stg
