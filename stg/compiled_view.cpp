#include <inic/stg/compiled_view.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <utility>

#include <inic/ini/ordered_hash_map.h>
#include <inic/platform/file_api.h>
#include <inic/platform/file_size.h>
#include <inic/platform/utf8.h>
#include <inic/stg/bin_file.h>
#include <inic/stg/byte_order.h>
#include <inic/stg/compiled_format.h>
#include <inic/stg/lookup_name.h>
#include <inic/stg/text.h>

namespace kel::stg {
namespace {

// A bucket head or link at the end of its chain; an empty slot of a keyed index.
constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
// Sections per file and keys per section: positions stay below kEnd. A file with more would
// need tens of gigabytes as a document.
constexpr std::uint32_t kMostEntries = 0x7FFFFFFFu;
// A chain this long holds equal stored hashes, which no seed can spread (the seeded bucket
// function makes it vanishingly rare for distinct ones): the map is then found through a keyed
// index instead, as the document's maps are.
constexpr std::uint32_t kCrowded = 16;

// The slots of a keyed index over count entries, at most half of them in use, as the
// document's; none for a map too small to crowd a bucket.
std::size_t SlotsFor(std::uint32_t count) {
  if (count < kCrowded) return 0;
  std::size_t size = 16;
  while (size < 2 * (std::size_t{count} + 1)) size *= 2;
  return size;
}
// A mapped image from this size on leaves resident memory behind the open walk, in steps of
// kReleaseStep: a program that reads a few strings of a 100 MB file then holds little more than
// those pages. A smaller one stays: its pages are the file cache's, shared and cheap to keep,
// and the calls to drop them cost more at a program's start than the walk itself.
constexpr std::size_t kReleaseFrom = std::size_t{64} << 20;
constexpr std::size_t kReleaseStep = std::size_t{8} << 20;
std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The multipliers of the bucket function, new in every process: a file cannot be forged to
// crowd one bucket with distinct hashes, whatever low bits they share.
struct Seed {
  std::uint64_t a;
  std::uint64_t b;
};

Seed MakeSeed() {
  std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  state ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&state));
  try {
    std::random_device device;
    state ^= (std::uint64_t{device()} << 32) | device();
  } catch (...) {
    // The clock and the address space's layout remain.
  }
  return {SplitMix(state), SplitMix(state)};
}

const Seed& ProcessSeed() {
  static const Seed seed = MakeSeed();
  return seed;
}

// Multiply-add-shift over the full 32-bit hash: the top bits of a 64-bit product, a universal
// family, so chains stay short for any set of distinct hashes.
std::uint64_t ProductOf(std::uint32_t hash) {
  const Seed& seed = ProcessSeed();
  return seed.a * hash + seed.b;
}
// The product's ten bits below the bucket's pick two of a head's 32 filter bits, seeded as the
// bucket is. Every map has at most 2^32 buckets, so the shift leaves those bits.
std::uint32_t FilterBits(std::uint64_t product, std::uint32_t shift) {
  const auto bits = static_cast<std::uint32_t>(product >> (shift - 10));
  return (1u << (bits & 31)) | (1u << ((bits >> 5) & 31));
}

}  // namespace

compiled_view::compiled_view(compiled_view&& other) noexcept {
  *this = std::move(other);
}

compiled_view& compiled_view::operator=(compiled_view&& other) noexcept {
  if (this != &other) {
    image_ = std::exchange(other.image_, nullptr);
    size_ = std::exchange(other.size_, 0);
    buffer_ = std::move(other.buffer_);
    mapping_ = std::move(other.mapping_);
    section_nodes_ = std::move(other.section_nodes_);
    sections_ = std::move(other.sections_);
    keys_ = std::move(other.keys_);
    buckets_ = std::move(other.buckets_);
    slots_ = std::move(other.slots_);
    key_links_ = std::move(other.key_links_);
    section_table_ = std::exchange(other.section_table_, hash_table{});
    section_links_ = std::exchange(other.section_links_, link_state::none);
    error_ = std::exchange(other.error_, open_error::none);
    error_code_ = std::exchange(other.error_code_, 0);
    other.close();
  }
  return *this;
}

void compiled_view::close() {
  image_ = nullptr;
  size_ = 0;
  buffer_.Release();
  mapping_.Unmap();
  // Swapped out rather than cleared, so that their memory goes too.
  std::vector<section_node>().swap(section_nodes_);
  std::vector<section_info>().swap(sections_);
  keys_.Release();
  buckets_.Release();
  slots_.Release();
  key_links_.reset();
  section_table_ = hash_table{};
  section_links_ = link_state::none;
}

bool compiled_view::fail(open_error error, std::uint32_t code) {
  close();
  error_ = error;
  error_code_ = code;
  return false;
}

bool compiled_view::open(const char16_t* path, image_mode image) {
  close();
  error_ = open_error::none;
  error_code_ = 0;
  if (path == nullptr)
    return fail(open_error::cannot_open, inic::platform::ERROR_INVALID_PARAMETER);
  bin_file file(path, open_mode::read);
  if (!file.is_open()) return fail(open_error::cannot_open, inic::platform::GetLastError());
  std::int64_t whole = 0;
  if (!inic::platform::GetFileSizeEx(file.handle(), &whole)) {
    return fail(open_error::cannot_read, inic::platform::GetLastError());
  }
  const auto size = static_cast<std::uint64_t>(whole);
  if (size > SIZE_MAX) return fail(open_error::too_large, 0);
  const auto bytes = static_cast<std::size_t>(size);

  if (image == image_mode::map && mapping_.Map(file.handle(), size) && mapping_.data() != nullptr) {
    file.close();
    return adopt(mapping_.data(), bytes);
  }

  buffer_ = inic::platform::LargeBuffer(bytes);
  auto* out = static_cast<std::uint8_t*>(buffer_.data());
  std::size_t got = 0;
  if (!inic::platform::ReadFully(file.handle(), out, bytes, &got)) {
    return fail(open_error::cannot_read, inic::platform::GetLastError());
  }
  // The file shrank since its size was taken: LoadBinary refuses that too.
  if (got < bytes) return fail(open_error::cannot_read, 0);
  file.close();
  return adopt(out, bytes);
}

bool compiled_view::open_memory(const void* data, std::size_t size) {
  close();
  error_ = open_error::none;
  error_code_ = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (bytes != nullptr && reinterpret_cast<std::uintptr_t>(bytes) % alignof(char16_t) == 0) {
    return adopt(bytes, size);
  }
  buffer_ = inic::platform::LargeBuffer(size);
  if (size != 0) std::memcpy(buffer_.data(), bytes, size);
  return adopt(static_cast<const std::uint8_t*>(buffer_.data()), size);
}

bool compiled_view::adopt(const std::uint8_t* image, std::size_t size) {
  image_ = image;
  size_ = size;
  return build_index();
}

// Notes where each section lies and refuses what the view cannot index; key records are only
// checked (it leaves on_key to record_visitor), their nodes written at the section's first use.
struct compiled_view::index_builder : record_visitor {
  compiled_view& view;
  std::size_t key_total = 0;
  std::size_t bucket_total = 0;
  std::size_t slot_total = 0;
  std::size_t section_record = 0;
  // A large mapped image leaves resident memory behind the walk, a section at a time.
  bool release = false;
  std::size_t released = 0;
  bool too_large = false;

  bool on_sections(std::uint32_t count) {
    if (count > kMostEntries) return Refuse();
    view.section_nodes_.resize(count);
    view.sections_.resize(count);
    bucket_total = count == 0 ? 0 : BucketCountFor(count);
    slot_total = SlotsFor(count);
    return true;
  }
  bool on_section(std::uint32_t index, std::size_t offset, std::uint32_t hash, utf16_bytes,
                  utf16_bytes, std::uint32_t key_count) {
    if (key_count > kMostEntries || !SectionFits(offset)) return Refuse();
    view.section_nodes_[index] = {offset, hash, 0};
    section_info& section = view.sections_[index];
    section.first_key = key_total;
    section.key_count = key_count;
    section_record = offset;
    key_total += key_count;
    if (key_count != 0) bucket_total += BucketCountFor(key_count);
    slot_total += SlotsFor(key_count);
    if (release && offset - released >= kReleaseStep) {
      view.mapping_.Release(released, offset - released);
      released = offset;
    }
    return true;
  }
  // A key node holds its record's distance from its section's as 32 bits: only a section of more
  // than 4 GB, in a file larger still, is refused for it.
  bool SectionFits(std::size_t next_record) const {
    const std::uint64_t extent = next_record - section_record;
    return extent <= UINT32_MAX;
  }
  bool Refuse() {
    too_large = true;
    return false;
  }
};

bool compiled_view::build_index() {
  // One pass over the records checks them and notes where each section lies. Bytes after the
  // last record are not part of the document.
  index_builder indexer{{}, *this};
  indexer.release = is_mapped() && size_ >= kReleaseFrom;
  std::size_t end = 0;
  if (!walk_records(image_, size_, indexer, &end)) {
    return fail(indexer.too_large ? open_error::too_large : open_error::damaged, 0);
  }
  if (!indexer.SectionFits(end)) return fail(open_error::too_large, 0);
  if (indexer.release) mapping_.Release(indexer.released, end - indexer.released);
  const auto section_count = static_cast<std::uint32_t>(sections_.size());

  // Every map gets its nodes, buckets sized as the document's and room for a keyed index, set
  // aside now and touched only as it is linked: the section map at once, each key map at its
  // first use. Memory set aside is not yet memory used: a lookup that links a section writes
  // into pages the system supplies on first touch, which allocates nothing that can fail.
  keys_ = inic::platform::LargeBuffer(indexer.key_total * sizeof(key_node));
  buckets_ = inic::platform::LargeBuffer(indexer.bucket_total * sizeof(bucket_head));
  slots_ = inic::platform::LargeBuffer(indexer.slot_total * sizeof(keyed_slot));
  key_links_ = std::make_unique<std::atomic<link_state>[]>(section_count);
  std::size_t next_bucket = 0;
  std::size_t next_slot = 0;
  const auto lay_out = [&](hash_table& table, std::uint32_t count) {
    table.first_bucket = next_bucket;
    table.first_slot = next_slot;
    if (count == 0) return;
    const std::uint32_t bucket_count = BucketCountFor(count);
    table.shift = 64 - static_cast<std::uint32_t>(std::countr_zero(bucket_count));
    next_bucket += bucket_count;
    const std::size_t slot_count = SlotsFor(count);
    table.slot_mask = slot_count == 0 ? 0 : static_cast<std::uint32_t>(slot_count - 1);
    next_slot += slot_count;
  };
  lay_out(section_table_, section_count);
  for (section_info& section : sections_) lay_out(section.table, section.key_count);
  section_links_ = link(section_nodes_.data(), 0, section_count, section_table_);
  return true;
}

// The section's key nodes from its records. The open walk checked them, but a mapped image may
// have changed since: every read is bounded again, and a record past the end gets an offset
// whose strings read as empty.
void compiled_view::fill_keys(std::uint32_t section) const noexcept {
  const std::size_t record = section_nodes_[section].record;
  const section_info& s = sections_[section];
  key_node* const nodes = key_nodes() + s.first_key;
  const auto field_at = [&](std::uint64_t at) -> std::uint32_t {
    return at <= size_ && size_ - at >= field_bytes ? le32(image_ + at) : 0;
  };
  // Past the section's head to its first key record.
  const std::uint32_t key_units = field_at(record + record_key_at);
  std::uint64_t at =
      record + section_head_size(key_units, field_at(record + record_value_at(key_units)));
  for (std::uint32_t k = 0; k < s.key_count; ++k) {
    if (at > size_) at = size_;
    nodes[k].offset = static_cast<std::uint32_t>(std::min<std::uint64_t>(at - record, UINT32_MAX));
    nodes[k].hash = field_at(at);
    const std::uint32_t units = field_at(at + record_key_at);
    at += key_record_size(units, field_at(at + record_value_at(units)));
  }
}

compiled_view::link_state compiled_view::key_links(std::uint32_t section) const noexcept {
  std::atomic<link_state>& state = key_links_[section];
  link_state seen = state.load(std::memory_order_acquire);
  if (seen == link_state::chains || seen == link_state::keyed) return seen;
  if (seen == link_state::none &&
      state.compare_exchange_strong(seen, link_state::building, std::memory_order_acquire)) {
    fill_keys(section);
    const section_info& s = sections_[section];
    const link_state linked =
        link(key_nodes() + s.first_key, section_nodes_[section].record, s.key_count, s.table);
    state.store(linked, std::memory_order_release);
    return linked;
  }
  // Another thread is linking it, which takes moments. Yielding rather than atomic wait: the
  // wait of some standard libraries (MinGW's, without a futex) can miss the wake-up and sleep on.
  while ((seen = state.load(std::memory_order_acquire)) == link_state::building) {
    std::this_thread::yield();
  }
  return seen;
}

namespace {

// Where a node's record lies: a section node holds its offset, a key node its distance from
// its section's record, which is the base.
template <class Node>
std::size_t RecordOf(std::size_t base, const Node& node) {
  if constexpr (requires { node.record; }) {
    return base + node.record;
  } else {
    return base + node.offset;
  }
}

}  // namespace

// Links the nodes into the map's bucket array of BucketCountFor(count) heads, each chain from
// the highest position down, so of equal keys the later is met first. A crowded chain gives the
// map a keyed index over the whole of it instead.
template <class Node>
compiled_view::link_state compiled_view::link(Node* nodes, std::size_t base, std::uint32_t count,
                                              const hash_table& table) const noexcept {
  if (count == 0) return link_state::chains;
  const std::uint32_t bucket_count = BucketCountFor(count);
  bucket_head* heads = buckets() + table.first_bucket;
  if (count >= kCrowded) {
    // The heads count their chains' lengths first: a pass over the hashes in order costs less
    // than walking every chain afterwards.
    std::fill(heads, heads + bucket_count, bucket_head{0, 0});
    for (std::uint32_t i = 0; i < count; ++i) {
      if (++heads[ProductOf(nodes[i].hash) >> table.shift].first == kCrowded) {
        build_keyed(nodes, base, count, table);
        return link_state::keyed;
      }
    }
  }
  std::fill(heads, heads + bucket_count, bucket_head{kEnd, 0});
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t product = ProductOf(nodes[i].hash);
    bucket_head& head = heads[product >> table.shift];
    nodes[i].next = head.first;
    head.first = i;
    head.filter |= FilterBits(product, table.shift);
  }
  return link_state::chains;
}

namespace {

template <class Node, class KeyOf>
bool SamePair(const Node* nodes, std::uint32_t i, std::uint32_t hash, std::u16string_view key,
              KeyOf key_of) {
  return nodes[i].hash == hash && key_of(i) == key;
}

}  // namespace

// For each distinct pair of key and stored hash, the highest position that holds it: the node a
// walk of its chain meets first. A node whose stored hash is not its key's own is left out: every
// lookup hashes the name it is given, so none can reach it, and a forged file's crowd of one
// stored hash then costs an FNV-1 pass instead of a keyed hash and a slot per key.
template <class Node>
void compiled_view::build_keyed(const Node* nodes, std::size_t base, std::uint32_t count,
                                const hash_table& table) const noexcept {
  keyed_slot* const slots = this->slots() + table.first_slot;
  const std::uint32_t mask = table.slot_mask;
  std::fill(slots, slots + std::size_t{mask} + 1, keyed_slot{kEnd, 0});
  auto key_of = [&](std::uint32_t i) {
    return string_at(RecordOf(base, nodes[i]) + record_key_at);
  };
  // A batch of keyed hashes at a time, their slots fetched before they are needed.
  constexpr std::uint32_t kBatch = 16;
  std::uint32_t tags[kBatch];
  std::u16string_view batch_keys[kBatch];
  bool reachable[kBatch];
  for (std::uint32_t first = 0; first < count; first += kBatch) {
    const std::uint32_t batch = std::min(kBatch, count - first);
    for (std::uint32_t j = 0; j < batch; ++j) {
      batch_keys[j] = key_of(first + j);
      reachable[j] = HashWide(batch_keys[j]) == nodes[first + j].hash;
      if (!reachable[j]) continue;
      tags[j] = inic::detail::SecretKeyHash(batch_keys[j], nodes[first + j].hash);
#if defined(__GNUC__)
      __builtin_prefetch(&slots[tags[j] & mask]);
#endif
    }
    for (std::uint32_t j = 0; j < batch; ++j) {
      if (!reachable[j]) continue;
      const std::uint32_t i = first + j;
      const std::u16string_view key = batch_keys[j];
      std::uint32_t at = tags[j] & mask;
      for (;; at = (at + 1) & mask) {
        const keyed_slot& slot = slots[at];
        if (slot.index == kEnd) break;
        if (slot.tag == tags[j] && SamePair(nodes, slot.index, nodes[i].hash, key, key_of)) break;
      }
      slots[at] = keyed_slot{i, tags[j]};
    }
  }
}

template <class Node>
std::int64_t compiled_view::find_in(const Node* nodes, std::size_t base, const hash_table& table,
                                    link_state links, const lookup_name& name) const {
  if (table.shift == 64) return -1;
  auto key_of = [&](std::uint32_t i) {
    return string_at(RecordOf(base, nodes[i]) + record_key_at);
  };
  const std::uint32_t hash = name.hash;
  if (links == link_state::keyed) [[unlikely]] {
    const keyed_slot* const slots = this->slots() + table.first_slot;
    const std::uint32_t tag = name.ascii ? inic::detail::SecretKeyHash(name.bytes(), hash)
                                         : inic::detail::SecretKeyHash(name.wide(), hash);
    for (std::uint32_t at = tag & table.slot_mask;; at = (at + 1) & table.slot_mask) {
      const keyed_slot& slot = slots[at];
      if (slot.index == kEnd) return -1;
      if (slot.tag == tag && nodes[slot.index].hash == hash && name.matches(key_of(slot.index))) {
        return slot.index;
      }
    }
  }
  const std::uint64_t product = ProductOf(hash);
  const bucket_head head = buckets()[table.first_bucket + (product >> table.shift)];
  const std::uint32_t bits = FilterBits(product, table.shift);
  if ((head.filter & bits) != bits) return -1;
  for (std::uint32_t i = head.first; i != kEnd; i = nodes[i].next) {
    if (nodes[i].hash == hash && name.matches(key_of(i))) return i;
  }
  return -1;
}

// The string whose length field is at offset. Bounds are checked again on every read, so that an
// image changed under a mapping gives wrong answers, never a read outside it.
std::u16string_view compiled_view::string_at(std::uint64_t offset) const {
  if (offset > size_ || size_ - offset < field_bytes) return {};
  const std::uint8_t* const length = image_ + static_cast<std::size_t>(offset);
  const std::uint32_t units = le32(length);
  if (string_bytes(units) > size_ - offset) return {};
  return {reinterpret_cast<const char16_t*>(length + field_bytes), units};
}

compiled_view::key_entry compiled_view::entry_at(std::size_t record) const {
  const std::u16string_view key = string_at(record + record_key_at);
  return {key, string_at(record + record_value_at(key.size()))};
}

std::size_t compiled_view::key_record(std::size_t section, std::size_t key) const {
  return section_nodes_[section].record + key_nodes()[key].offset;
}

std::optional<std::u16string_view> compiled_view::section_name(std::uint32_t section) const {
  if (section >= sections_.size()) return std::nullopt;
  return entry_at(section_nodes_[section].record).value;
}

std::optional<std::u16string_view> compiled_view::section_key(std::uint32_t section) const {
  if (section >= sections_.size()) return std::nullopt;
  return string_at(section_nodes_[section].record + record_key_at);
}

std::uint32_t compiled_view::key_count(std::uint32_t section) const {
  return section < sections_.size() ? sections_[section].key_count : 0;
}

std::optional<compiled_view::key_entry> compiled_view::key_at(std::uint32_t section,
                                                              std::uint32_t index) const {
  if (section >= sections_.size() || index >= sections_[section].key_count) return std::nullopt;
  key_links(section);
  return entry_at(key_record(section, sections_[section].first_key + index));
}

compiled_view::key_range compiled_view::keys(std::uint32_t section) const {
  if (section >= sections_.size()) return {key_iterator(this, 0, 0), key_iterator(this, 0, 0)};
  key_links(section);
  const section_info& s = sections_[section];
  return {key_iterator(this, section, s.first_key),
          key_iterator(this, section, s.first_key + s.key_count)};
}

std::int32_t compiled_view::find_section(std::u16string_view name) const {
  return find_section(lookup_name::units(name));
}

std::int32_t compiled_view::find_section(const lookup_name& name) const {
  return static_cast<std::int32_t>(
      find_in(section_nodes_.data(), 0, section_table_, section_links_, name));
}

bool compiled_view::has_section(const char16_t* name) const {
  return name != nullptr && find_section(std::u16string_view(name)) != -1;
}

std::optional<std::u16string_view> compiled_view::find(std::uint32_t section,
                                                       std::u16string_view key) const {
  return find(section, lookup_name::units(key));
}

std::optional<std::u16string_view> compiled_view::find(std::uint32_t section,
                                                       const lookup_name& key) const {
  if (section >= sections_.size()) return std::nullopt;
  const section_info& s = sections_[section];
  const std::size_t base = section_nodes_[section].record;
  const key_node* keys = this->key_nodes() + s.first_key;
  const std::int64_t found = find_in(keys, base, s.table, key_links(section), key);
  if (found == -1) return std::nullopt;
  return entry_at(base + keys[found].offset).value;
}

std::optional<std::u16string_view> compiled_view::find(std::u16string_view section,
                                                       std::u16string_view key) const {
  return find(lookup_name::units(section), lookup_name::units(key));
}

bool compiled_view::lacks_key(std::uint32_t section, const lookup_name& key) const {
  if (key_links(section) != link_state::chains) return false;
  const hash_table& table = sections_[section].table;
  if (table.shift == 64) return true;
  const std::uint64_t product = ProductOf(key.hash);
  const std::uint32_t bits = FilterBits(product, table.shift);
  return (buckets()[table.first_bucket + (product >> table.shift)].filter & bits) != bits;
}

// A section whose key filter turns the key away answers nothing, whatever its name: when no
// other section of the chain has its stored hash, the miss ends without reading its record.
std::optional<std::u16string_view> compiled_view::find(const lookup_name& section,
                                                       const lookup_name& key) const {
  if (section_links_ != link_state::chains || section_table_.shift == 64) {
    const std::int32_t found = find_section(section);
    if (found == -1) return std::nullopt;
    return find(static_cast<std::uint32_t>(found), key);
  }
  const section_node* const nodes = section_nodes_.data();
  const std::uint32_t hash = section.hash;
  const std::uint64_t product = ProductOf(hash);
  const bucket_head head =
      buckets()[section_table_.first_bucket + (product >> section_table_.shift)];
  const std::uint32_t bits = FilterBits(product, section_table_.shift);
  if ((head.filter & bits) != bits) return std::nullopt;
  for (std::uint32_t i = head.first; i != kEnd; i = nodes[i].next) {
    if (nodes[i].hash != hash) continue;
    if (lacks_key(i, key)) {
      std::uint32_t later = nodes[i].next;
      while (later != kEnd && nodes[later].hash != hash) later = nodes[later].next;
      if (later == kEnd) return std::nullopt;
    }
    if (section.matches(string_at(nodes[i].record + record_key_at))) return find(i, key);
  }
  return std::nullopt;
}

std::u16string_view compiled_view::get_string(const char16_t* section, const char16_t* key,
                                              const char16_t* def) const {
  if (section == nullptr || *section == u'\0' || key == nullptr || *key == u'\0') return {};
  const auto value = find(std::u16string_view(section), std::u16string_view(key));
  if (value) return *value;
  return def == nullptr ? std::u16string_view() : std::u16string_view(def);
}

std::u16string_view compiled_view::get_string(std::string_view section, std::string_view key,
                                              std::u16string_view def) const {
  if (section.empty() || key.empty()) return {};
  const utf8_names names(section, key);
  return find(names.section(), names.key()).value_or(def);
}

std::string compiled_view::get_text(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  if (section.empty() || key.empty()) return {};
  const utf8_names names(section, key);
  const auto value = find(names.section(), names.key());
  return value ? text_of(*value) : std::string(def);
}

std::size_t compiled_view::get_text(std::string_view section, std::string_view key, char* out,
                                    std::size_t size, std::string_view def) const {
  if (section.empty() || key.empty()) return write_text(std::string_view(), out, size);
  const utf8_names names(section, key);
  const auto value = find(names.section(), names.key());
  return value ? write_text(*value, out, size) : write_text(def, out, size);
}

std::string compiled_view::to_utf8(std::u16string_view text) {
  std::string out;
  append_utf8(text, out);
  return out;
}

void compiled_view::append_utf8(std::u16string_view text, std::string& out) {
  const std::size_t start = out.size();
  const std::size_t bytes = inic::platform::utf8::EncodedLength(text);
  out.resize(start + bytes);
  inic::platform::utf8::EncodeUtf8(text, out.data() + start, bytes);
}

}  // namespace kel::stg
