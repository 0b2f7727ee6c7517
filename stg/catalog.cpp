/*
 * Turns the user's locale settings into an ordered list of names, opens one compiled file per name
 * and answers each lookup from the first file with a non-empty value. locale_chain and
 * locales_from build the list, open makes members_ from it with the source language last, and the
 * string and text getters all go through find. Reports of broken translations and the extension
 * object belong to the open members, so close forgets both, while the handler stays for the next
 * open.
 */
#include <inic/stg/catalog.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

#include <inic/platform/types.h>
#include <inic/platform/user_locale.h>
#include <inic/platform/utf8.h>
#include <inic/stg/locale_environment.h>
#include <inic/stg/lookup_name.h>
#include <inic/stg/text.h>

namespace kel::stg {
namespace {

constexpr std::u16string_view kPlaceholder = u"{locale}";

bool IsNameUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-';
}

// ll_CC without codeset or modifier: C and POSIX mean the strings as written.
bool IsPlainLocale(std::u16string_view name) {
  const std::u16string_view base = name.substr(0, name.find_first_of(u".@"));
  return base == u"C" || base == u"POSIX";
}

// A linear scan is enough here, since a locale chain has at most four names.
void AddOnce(std::vector<std::u16string>& list, std::u16string name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
}

// A list that keeps the first of equal names, in time linear in its length.
class UniqueNames {
 public:
  void Add(std::u16string name) {
    // The set takes a copy, so name is still whole when it is moved into the list.
    if (seen_.insert(name).second) names_.push_back(std::move(name));
  }
  // Call it once, at the end: names_ is moved out while seen_ still remembers its names, so a
  // later Add of one of them would be dropped.
  std::vector<std::u16string> Take() { return std::move(names_); }

 private:
  std::vector<std::u16string> names_;
  std::unordered_set<std::u16string> seen_;
};

}  // namespace

// Kept behind a pointer because mutexes and atomics cannot be moved, while a catalog can.
struct catalog::shared_state {
  // Guards reported and the making of the extension. It is not recursive, so nothing run under it
  // may come back to report_broken or to the slow path of extension.
  std::mutex lock;
  // Recursive, because a handler that looks up another broken message reports again on the same
  // thread.
  std::recursive_mutex calling;  // held while the handler runs
  broken_translation_handler handler;
  // member, section and key of each report made, NUL-separated; looked up by a view, so that a
  // broken translation's later lookups allocate nothing.
  struct name_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };
  std::unordered_set<std::string, name_hash, std::equal_to<>> reported;
  std::atomic<void*> extension{nullptr};
  void (*destroy_extension)(void*) = nullptr;

  // What the open members had; the handler stays.
  void Forget() {
    reported.clear();
    // The exchange leaves null behind, so close followed by the destructor destroys the object
    // once.
    if (void* made = extension.exchange(nullptr)) destroy_extension(made);
  }
  ~shared_state() { Forget(); }
};

// For "de-AT.UTF-8@euro" the modifier is "euro" and the stem is cut to "de-AT", then spelled
// "de_AT". The result is de_AT@euro, de@euro, de_AT, de.
std::vector<std::u16string> locale_chain(std::u16string_view name) {
  std::vector<std::u16string> chain;
  if (name.empty() || IsPlainLocale(name)) return chain;
  const std::size_t at = name.find(u'@');
  const std::u16string_view modifier =
      at == std::u16string_view::npos ? std::u16string_view() : name.substr(at + 1);
  std::u16string_view stem = name.substr(0, at);
  stem = stem.substr(0, stem.find(u'.'));
  // An '@' with nothing after it makes the whole name invalid, rather than a name without
  // modifier.
  if (stem.empty() || (at != std::u16string_view::npos && modifier.empty())) return chain;
  if (!std::all_of(stem.begin(), stem.end(), IsNameUnit) ||
      !std::all_of(modifier.begin(), modifier.end(), IsNameUnit)) {
    return chain;
  }
  std::u16string full(stem);
  std::replace(full.begin(), full.end(), u'-', u'_');
  // Without a '_' the language equals the full name, and AddOnce then keeps one of the two: "de"
  // gives just de.
  const std::u16string language = full.substr(0, full.find(u'_'));
  // A name that starts with its separator, such as "_DE", has no language to fall back to.
  if (language.empty()) return chain;
  if (!modifier.empty()) {
    const std::u16string suffix = u"@" + std::u16string(modifier);
    AddOnce(chain, full + suffix);
    AddOnce(chain, language + suffix);
  }
  AddOnce(chain, full);
  AddOnce(chain, language);
  return chain;
}

std::vector<std::u16string> locales_from(const locale_environment& environment) {
  std::vector<std::u16string> in_effect;
  for (const std::u16string* value :
       {&environment.lc_all, &environment.lc_messages, &environment.lang}) {
    if (!value->empty()) {
      in_effect.push_back(*value);
      break;
    }
  }
  // The UI languages count only when all three variables are empty; they may be several, where a
  // variable gives one.
  if (in_effect.empty()) in_effect = environment.ui_languages;
  // LANGUAGE overrides a chosen language, never the choice of none: as gettext, only C and POSIX
  // themselves are that choice, while C.UTF-8 and the like leave LANGUAGE in force.
  if (in_effect.empty() || in_effect.front() == u"C" || in_effect.front() == u"POSIX") return {};
  UniqueNames locales;
  const std::u16string_view language = environment.language;
  // For "de:fr" the passes take 0 to 2 and 3 to 5, then from is 6 and the loop ends. An empty
  // LANGUAGE or an empty entry makes a pass that adds nothing, as its chain is empty.
  for (std::size_t from = 0; from <= language.size();) {
    const std::size_t colon = std::min(language.find(u':', from), language.size());
    for (std::u16string& name : locale_chain(language.substr(from, colon - from))) {
      locales.Add(std::move(name));
    }
    from = colon + 1;
  }
  // These come after LANGUAGE: with LANGUAGE "fr:de" and LC_ALL "de_AT" the list is fr, de, de_AT.
  // The second de is dropped and the first keeps its place.
  for (const std::u16string& locale : in_effect) {
    for (std::u16string& name : locale_chain(locale)) locales.Add(std::move(name));
  }
  return locales.Take();
}

std::vector<std::u16string> locales_from_environment() {
  return locales_from({.language = inic::platform::EnvironmentValue(u"LANGUAGE"),
                       .lc_all = inic::platform::EnvironmentValue(u"LC_ALL"),
                       .lc_messages = inic::platform::EnvironmentValue(u"LC_MESSAGES"),
                       .lang = inic::platform::EnvironmentValue(u"LANG"),
                       .ui_languages = inic::platform::UserPreferredUILanguages()});
}

catalog::catalog() : shared_(std::make_unique<shared_state>()) {}
// A moved-from catalog has a null shared_, which is why close and report_broken test it and open
// and on_broken_translation make a new one.
catalog::catalog(catalog&& other) noexcept = default;
catalog& catalog::operator=(catalog&& other) noexcept = default;
catalog::~catalog() = default;

bool catalog::open(std::u16string_view pattern, std::span<const std::u16string> locales,
                   std::u16string_view source, compiled_view::image_mode image) {
  close();
  // Cleared here and not in close, so the failures of the last open can still be read after
  // closing.
  failures_.clear();
  if (!shared_) shared_ = std::make_unique<shared_state>();
  const std::size_t slot = pattern.find(kPlaceholder);
  if (slot == std::u16string_view::npos ||
      pattern.find(kPlaceholder, slot + kPlaceholder.size()) != std::u16string_view::npos) {
    failures_.push_back({std::u16string(pattern), std::u16string(),
                         compiled_view::open_error::cannot_open,
                         inic::platform::ERROR_INVALID_PARAMETER});
    return false;
  }

  // Views into the caller's locales and source, which outlast this call; each member gets its own
  // copy of the name.
  std::vector<std::u16string_view> chain;
  for (const std::u16string& locale : locales) {
    // Names after the source language are ignored: de, en, fr with source en gives de, en.
    // Stopping here also keeps source from being in the chain twice.
    if (locale == source) break;
    if (std::find(chain.begin(), chain.end(), locale) == chain.end()) chain.push_back(locale);
  }
  chain.push_back(source);

  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::u16string_view locale = chain[i];
    const bool is_source = i + 1 == chain.size();
    // With "lang/{locale}.bin" and de_AT the path becomes "lang/de_AT.bin".
    std::u16string path(pattern.substr(0, slot));
    path += locale;
    path += pattern.substr(slot + kPlaceholder.size());
    // A name that could lead the path out of the pattern's place.
    if (locale.empty() || locale == u"." || locale == u".." ||
        locale.find_first_of(std::u16string_view(u"/\\\0", 3)) != std::u16string_view::npos) {
      failures_.push_back({std::move(path), std::u16string(locale),
                           compiled_view::open_error::cannot_open,
                           inic::platform::ERROR_INVALID_NAME});
      continue;
    }
    chain_member next{std::u16string(locale), compiled_view()};
    if (next.view.open(path.c_str(), image)) {
      members_.push_back(std::move(next));
      continue;
    }
    const std::uint32_t code = next.view.error_code();
    const bool missing = next.view.error() == compiled_view::open_error::cannot_open &&
                         (code == inic::platform::ERROR_FILE_NOT_FOUND ||
                          code == inic::platform::ERROR_PATH_NOT_FOUND);
    // A locale without a file is normal, but a missing source file makes open fail and so has to
    // be listed.
    if (missing && !is_source) continue;
    failures_.push_back({std::move(path), std::u16string(locale), next.view.error(), code});
  }
  // Without the source language's strings there is nothing to fall back to.
  if (members_.empty() || members_.back().locale != source) {
    members_.clear();
    return false;
  }
  return true;
}

void catalog::close() {
  // The views are gone before Forget runs, so the extension's destroy function must not read them.
  members_.clear();
  if (shared_) shared_->Forget();
}

void catalog::on_broken_translation(broken_translation_handler handler) {
  if (!shared_) shared_ = std::make_unique<shared_state>();
  shared_->handler = std::move(handler);
}

// Reports are told apart by a name such as "1", "Menu", "Open" joined with NULs, which keep "ab" +
// "c" distinct from "a" + "bc". Names of up to 256 bytes are built on the stack; longer ones go to
// the heap in the same spelling.
void catalog::report_broken(std::size_t member, std::string_view section, std::string_view key,
                            std::string_view why) const {
  if (!shared_) return;
  {
    const std::lock_guard hold(shared_->lock);
    if (!shared_->handler) return;
    char stack[256];
    std::string heap;
    const auto digits = std::to_chars(stack, stack + 24, member).ptr - stack;
    std::string_view name;
    if (static_cast<std::size_t>(digits) + section.size() + key.size() + 2 <= sizeof stack) {
      char* end = stack + digits;
      *end++ = '\0';
      end = std::copy(section.begin(), section.end(), end);
      *end++ = '\0';
      end = std::copy(key.begin(), key.end(), end);
      name = std::string_view(stack, static_cast<std::size_t>(end - stack));
    } else {
      ((((heap = std::to_string(member)) += '\0') += section) += '\0') += key;
      name = heap;
    }
    // The search and the insertion share one hold of the lock, so two threads that meet the same
    // broken value make one report.
    if (shared_->reported.find(name) != shared_->reported.end()) return;
    // Recorded before the handler runs, so a handler that looks up the same message returns at the
    // search above instead of recursing.
    shared_->reported.emplace(name);
  }
  // Outside the lock, so that the handler may look strings up (and report) itself; still one
  // call at a time.
  const std::lock_guard calling(shared_->calling);
  shared_->handler({members_.at(member).locale, section, key, why});
}

// Once the object exists, callers get it without locking; the acquire load pairs with the release
// store below, so they see it fully made.
void* catalog::extension(void* (*make)(const catalog&), void (*destroy)(void*)) const {
  if (void* made = shared_->extension.load(std::memory_order_acquire)) return made;
  const std::lock_guard hold(shared_->lock);
  // Another thread may have made it while this one waited. The mutex already orders the accesses,
  // so a relaxed load is enough.
  void* made = shared_->extension.load(std::memory_order_relaxed);
  if (made == nullptr) {
    // Runs under the lock, so make must not call extension or report_broken on this catalog. A
    // null result is not remembered, and the next call makes it again.
    made = make(*this);
    shared_->destroy_extension = destroy;
    shared_->extension.store(made, std::memory_order_release);
  }
  return made;
}

std::optional<catalog::answer> catalog::find(std::u16string_view section,
                                             std::u16string_view key) const {
  return find(lookup_name::units(section), lookup_name::units(key));
}

// Every member stores the same hash of the same name: the names are hashed once for all.
std::optional<catalog::answer> catalog::find(const lookup_name& section,
                                             const lookup_name& key) const {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const chain_member& m = members_[i];
    const std::optional<std::u16string_view> value = m.view.find(section, key);
    // If de_AT holds an empty value, de holds "Datei" and en is the source, de answers. If de is
    // empty too, en's value is returned even when empty.
    if (value && (!value->empty() || i + 1 == members_.size())) return answer{*value, m.locale};
  }
  return std::nullopt;
}

std::u16string_view catalog::get_string(const char16_t* section, const char16_t* key,
                                        const char16_t* def) const {
  // A null or empty name gives an empty result, not def; def is for a key that was looked up and
  // not found.
  if (section == nullptr || *section == u'\0' || key == nullptr || *key == u'\0') return {};
  if (const auto found = find(section, key)) return found->value;
  return def == nullptr ? std::u16string_view() : std::u16string_view(def);
}

std::u16string_view catalog::get_string(std::string_view section, std::string_view key,
                                        std::u16string_view def) const {
  if (section.empty() || key.empty()) return {};
  // names is needed only during the lookup: the value returned views a member's image, not these
  // local names.
  const utf8_names names(section, key);
  if (const auto found = find(names.section(), names.key())) return found->value;
  return def;
}

std::string catalog::get_text(std::string_view section, std::string_view key,
                              std::string_view def) const {
  if (section.empty() || key.empty()) return {};
  const utf8_names names(section, key);
  const auto found = find(names.section(), names.key());
  // Only a found value has its escapes expanded; def is copied unchanged.
  return found ? text_of(found->value) : std::string(def);
}

std::size_t catalog::get_text(std::string_view section, std::string_view key, char* out,
                              std::size_t size, std::string_view def) const {
  // Goes through write_text even for an empty name, so out is treated as for any empty text.
  if (section.empty() || key.empty()) return write_text(std::string_view(), out, size);
  const utf8_names names(section, key);
  const auto found = find(names.section(), names.key());
  return found ? write_text(found->value, out, size) : write_text(def, out, size);
}

format_error::format_error(std::string_view section, std::string_view key, std::string_view why)
    : std::runtime_error("cannot format [" + std::string(section) + "] " + std::string(key) + ": " +
                         std::string(why)) {}
format_error::~format_error() = default;

std::vector<catalog::key_name> catalog::untranslated(std::size_t member_index) const {
  // at raises std::out_of_range for a bad index, and for any index when nothing is open, before
  // back() is reached.
  const compiled_view& target = members_.at(member_index).view;
  std::vector<key_name> lacking;
  if (member_index + 1 == members_.size()) return lacking;
  const compiled_view& source = members_.back().view;
  for (std::uint32_t s = 0; s < source.section_count(); ++s) {
    const std::u16string_view section = *source.section_key(s);
    // Only what a lookup by name reaches: of two equal names the later, and none whose stored
    // hash is not its name's.
    if (source.find_section(section) != static_cast<std::int32_t>(s)) continue;
    const std::int32_t there = target.find_section(section);
    for (const compiled_view::key_entry entry : source.keys(s)) {
      if (entry.value.empty()) continue;
      const auto found = source.find(s, entry.key);
      // Comparing addresses, not text, tells whether a lookup lands on this very entry. When a key
      // occurs twice, the earlier entry is skipped and the key is listed at most once.
      if (!found || found->data() != entry.value.data()) continue;
      const auto translated =
          there == -1 ? std::nullopt : target.find(static_cast<std::uint32_t>(there), entry.key);
      // An empty translation counts as lacking, because find falls through it as well.
      if (!translated || translated->empty()) lacking.push_back({section, entry.key});
    }
  }
  return lacking;
}

}  // namespace kel::stg
