// A read-only view of a compiled document file, for applications that only read their strings.
//
// Opening validates the whole file once, every count and length against the bytes left, and
// notes nothing but where each section lies. A section's index over its stored hashes is built
// at the first lookup or read of its keys, in memory set aside at opening; the strings stay
// where they are in the file's image, and every answer is a view into it, found without
// allocating. Of the files whose size can be told, a view accepts and refuses exactly those
// CRaIniFile::LoadBinary does; a pipe or device it refuses (it sizes the file before reading),
// even where LoadBinary reads one. It answers as LoadBinary and the document's queries would for
// the same file, its corner cases included: of two equal keys the later one is found, and a
// section or key whose stored hash is not its key's hash is counted and reachable by position
// but never by name.
//
// Any number of threads may query one open view at once. Opening, closing, moving and
// destroying need the view to themselves. Strings are UTF-16 and views into them stay valid
// until the view is closed, reopened, moved from or destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <inic/platform/export.h>
#include <inic/platform/file_mapping.h>
#include <inic/platform/memory.h>

namespace kel::stg {

struct lookup_name;

class INIC_EXPORT compiled_view {
 public:
  // How the view holds the file's bytes.
  enum class image_mode : std::uint8_t {
    // Read into one buffer of the view's own: whatever happens to the file afterwards, the view
    // answers from what it read.
    read,
    // Mapped from the file (platform/file_mapping.h), which saves the copy and, for a file in
    // the page cache, most of the time of opening. The hazard: on POSIX systems a file truncated
    // while it is mapped raises SIGBUS in the thread that next reads past its new end, and a file
    // rewritten in place gives answers from its new bytes, never a read outside the mapping.
    // Only for files nobody changes while the view is open. Where the file cannot be mapped it
    // is read as with Read.
    map,
  };

  // Why the last Open failed.
  enum class open_error : std::uint8_t {
    none,
    cannot_open,  // no file at the path, or it could not be opened (LoadBinary returns false too)
    cannot_read,  // its size could not be told, or reading it failed or fell short
    damaged,      // its records end before the bytes do, as LoadBinary refuses them
    // More than 2^31 - 1 sections or keys in a section, a section of more than 4 GB, or more
    // bytes than the process can address: files only a machine with tens of gigabytes could
    // load as a document, refused here rather than half served.
    too_large,
  };

  struct key_entry {
    std::u16string_view key;
    std::u16string_view value;
  };

  class key_iterator;
  // A section's keys in the section's order.
  class key_range;

  // An empty view: not open, no sections.
  compiled_view() = default;
  ~compiled_view() = default;
  compiled_view(compiled_view&& other) noexcept;
  compiled_view& operator=(compiled_view&& other) noexcept;
  compiled_view(const compiled_view&) = delete;
  compiled_view& operator=(const compiled_view&) = delete;

  // Opens the compiled file at path (NUL-terminated). False when LoadBinary would return false
  // for it, or the image cannot be had; the view then holds nothing, and error() and
  // error_code() say why. Whatever the view held before is released first. Memory exhaustion
  // raises std::bad_alloc, as it does in LoadBinary.
  bool open(const char16_t* path, image_mode image = image_mode::read);
  // The same over bytes the caller holds, which must stay alive and unchanged while the view is
  // open. They are used in place when aligned for UTF-16 units, otherwise copied once.
  bool open_memory(const void* data, std::size_t size);
  void close();

  bool is_open() const { return image_ != nullptr; }
  // Whether the image is a mapping of the file (Map succeeded) rather than bytes in memory.
  bool is_mapped() const { return mapping_.data() != nullptr; }
  open_error error() const { return error_; }
  // The platform's error code of the failed call behind CannotOpen or CannotRead, 0 otherwise.
  std::uint32_t error_code() const { return error_code_; }

  // ---- Sections, by position: index 0 is the file's first.
  std::uint32_t section_count() const { return static_cast<std::uint32_t>(sections_.size()); }
  // The section's name as the document reports it (GetSectionName), or nothing.
  std::optional<std::u16string_view> section_name(std::uint32_t section) const;
  // The text the section is looked up by; the same as its name in every file inic writes.
  std::optional<std::u16string_view> section_key(std::uint32_t section) const;
  // The section's number of keys; 0 for a section that does not exist.
  std::uint32_t key_count(std::uint32_t section) const;
  // The key at a position of the section, or nothing.
  std::optional<key_entry> key_at(std::uint32_t section, std::uint32_t index) const;
  // The section's keys in order; empty for a section that does not exist.
  key_range keys(std::uint32_t section) const;

  // ---- Lookups by name. The string_view forms compare every unit, NUL units included; the
  // NUL-terminated forms take the units before the first NUL, as the document's queries do.
  // The position of the section looked up by name, or -1.
  std::int32_t find_section(std::u16string_view name) const;
  bool has_section(std::u16string_view name) const { return find_section(name) != -1; }
  // As CRaIniFile::HasSection: false for null.
  bool has_section(const char16_t* name) const;
  // The value of a key of the section at a position, or nothing.
  std::optional<std::u16string_view> find(std::uint32_t section, std::u16string_view key) const;
  // The value of a key of a section looked up by name, or nothing.
  std::optional<std::u16string_view> find(std::u16string_view section,
                                          std::u16string_view key) const;

  // ---- The common case.
  // As CRaIniFile::GetString without unescaping: empty for a null or empty section or key, def
  // (null: empty) when either is absent.
  std::u16string_view get_string(const char16_t* section, const char16_t* key,
                                 const char16_t* def = nullptr) const;
  // Section and key as UTF-8 (decoded by the platform's codec, ill-formed bytes as U+FFFD),
  // compared unit for unit; as the other form, empty for an empty section or key and def when
  // either is absent. A name that is not all ASCII and longer than 256 bytes costs one
  // allocation.
  std::u16string_view get_string(std::string_view section, std::string_view key,
                                 std::u16string_view def = {}) const;
  // The value as a program prints it (stg/text.h): UTF-8 with its escapes expanded; names as the
  // UTF-8 get_string takes them, def as it stands when either is absent, and empty for an empty
  // section or key. The second form writes into out as snprintf does, allocating nothing, and
  // returns the bytes the whole text takes.
  std::string get_text(std::string_view section, std::string_view key,
                       std::string_view def = {}) const;
  std::size_t get_text(std::string_view section, std::string_view key, char* out, std::size_t size,
                       std::string_view def = {}) const;
  // A value's units as UTF-8, escapes as stored (a lone surrogate becomes U+FFFD); the append
  // form reuses out's storage.
  static std::string to_utf8(std::u16string_view text);
  static void append_utf8(std::u16string_view text, std::string& out);

 private:
  // A section record, linked into the chain of its bucket.
  struct section_node {
    std::size_t record;  // offset of the record's hash in the image
    std::uint32_t hash;  // the stored hash
    std::uint32_t next;  // next node of the chain, as a position in the map
  };
  // A key record: the same, with its offset counted from its section's record.
  struct key_node {
    std::uint32_t offset;
    std::uint32_t hash;
    std::uint32_t next;
  };
  // A chain's head, and a filter of two bits per node in it taken from the bucket function's
  // product below the bucket's own bits: a miss whose bits are not all set stops here, without
  // loading a node.
  struct bucket_head {
    std::uint32_t first;
    std::uint32_t filter;
  };
  // A map's bucket array, whose chains start at buckets()[first_bucket + bucket], and the room
  // for its keyed index at slots()[first_slot], slot_mask + 1 slots (none for a map too small
  // to crowd a bucket).
  struct hash_table {
    std::size_t first_bucket = 0;
    std::uint32_t shift = 64;  // 64 - log2(bucket count): the bucket is the product's top bits
    std::uint32_t slot_mask = 0;
    std::size_t first_slot = 0;
  };
  struct section_info {
    std::size_t first_key;  // position in key_nodes() of the section's first key
    std::uint32_t key_count;
    hash_table table;
  };
  // One pair of key and stored hash in a keyed index: the highest position that holds it, and
  // its keyed hash.
  struct keyed_slot {
    std::uint32_t index;
    std::uint32_t tag;
  };
  // How far a map's lookup index has been built.
  enum class link_state : std::uint8_t { none, building, chains, keyed };
  struct index_builder;

  // The lookups by name, over names hashed once (stg/lookup_name.h): the catalog hashes a name
  // for all its members.
  INIC_LOCAL std::int32_t find_section(const lookup_name& name) const;
  INIC_LOCAL std::optional<std::u16string_view> find(std::uint32_t section,
                                                     const lookup_name& key) const;
  INIC_LOCAL std::optional<std::u16string_view> find(const lookup_name& section,
                                                     const lookup_name& key) const;
  friend class catalog;
  // Whether the section's filters show it holds no key of that name (false where they cannot
  // tell).
  INIC_LOCAL bool lacks_key(std::uint32_t section, const lookup_name& key) const;

  INIC_LOCAL bool fail(open_error error, std::uint32_t code);
  INIC_LOCAL bool adopt(const std::uint8_t* image, std::size_t size);
  INIC_LOCAL bool build_index();
  // The key map of the section, its nodes written and linked on its first use.
  INIC_LOCAL link_state key_links(std::uint32_t section) const noexcept;
  INIC_LOCAL void fill_keys(std::uint32_t section) const noexcept;
  template <class Node>
  INIC_LOCAL link_state link(Node* nodes, std::size_t base, std::uint32_t count,
                             const hash_table& table) const noexcept;
  template <class Node>
  INIC_LOCAL void build_keyed(const Node* nodes, std::size_t base, std::uint32_t count,
                              const hash_table& table) const noexcept;
  template <class Node>
  INIC_LOCAL std::int64_t find_in(const Node* nodes, std::size_t base, const hash_table& table,
                                  link_state links, const lookup_name& name) const;
  INIC_LOCAL std::u16string_view string_at(std::uint64_t offset) const;
  // Called by key_iterator's inline members, so exported.
  key_entry entry_at(std::size_t record) const;
  std::size_t key_record(std::size_t section, std::size_t key) const;
  key_node* key_nodes() const { return static_cast<key_node*>(keys_.data()); }
  bucket_head* buckets() const { return static_cast<bucket_head*>(buckets_.data()); }
  keyed_slot* slots() const { return static_cast<keyed_slot*>(slots_.data()); }

  const std::uint8_t* image_ = nullptr;
  std::size_t size_ = 0;
  inic::platform::LargeBuffer buffer_;
  inic::platform::FileMapping mapping_;
  std::vector<section_node> section_nodes_;
  std::vector<section_info> sections_;
  // Room for every key's node, written a section at a time at its first use.
  inic::platform::LargeBuffer keys_;
  inic::platform::LargeBuffer buckets_;
  inic::platform::LargeBuffer slots_;
  // Per section, how far its key map is built: only the thread that moves it from None to
  // Building writes that map's nodes, buckets and slots; the others wait for it.
  std::unique_ptr<std::atomic<link_state>[]> key_links_;
  hash_table section_table_;
  link_state section_links_ = link_state::none;
  open_error error_ = open_error::none;
  std::uint32_t error_code_ = 0;

  friend class key_iterator;
};

class compiled_view::key_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = key_entry;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = key_entry;

  key_iterator() = default;
  key_entry operator*() const { return view_->entry_at(view_->key_record(section_, index_)); }
  key_iterator& operator++() {
    ++index_;
    return *this;
  }
  key_iterator operator++(int) {
    key_iterator before = *this;
    ++index_;
    return before;
  }
  bool operator==(const key_iterator& other) const { return index_ == other.index_; }

 private:
  friend class compiled_view;
  key_iterator(const compiled_view* view, std::size_t section, std::size_t index)
      : view_(view), section_(section), index_(index) {}
  const compiled_view* view_ = nullptr;
  std::size_t section_ = 0;
  std::size_t index_ = 0;
};

class compiled_view::key_range {
 public:
  key_iterator begin() const { return begin_; }
  key_iterator end() const { return end_; }
  std::size_t size() const { return static_cast<std::size_t>(end_.index_ - begin_.index_); }
  bool empty() const { return size() == 0; }

 private:
  friend class compiled_view;
  key_range(key_iterator begin, key_iterator end) : begin_(begin), end_(end) {}
  key_iterator begin_;
  key_iterator end_;
};

}  // namespace kel::stg
