#include "ini/parallel_parse.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "ini/ini_file.h"
#include "ini/load_support.h"
#include "platform/codepage.h"
#include "platform/processors.h"

namespace {

// Below two of these per thread a parse stays on one thread: 4 MB of UTF-16 text take a few
// milliseconds, about what starting and joining a thread and merging its sections cost.
constexpr std::size_t kUnitsPerThread = std::size_t{2} << 20;
// More threads than this mostly wait for memory.
constexpr unsigned kMostThreads = 8;

template <class Unit>
bool IsLineEnd(Unit unit) {
  return unit == Unit{'\0'} || unit == Unit{'\n'} || unit == Unit{'\r'};
}

// Whether the line at i is a header that the parse acts on: an opening bracket followed, before
// the line ends, by another bracket, which makes the parse add a section. (An opening bracket
// without one adds nothing, and the keys after it stay with the section before.)
template <class Unit>
bool OpensSection(const Unit* text, std::size_t i, std::size_t count) {
  if (text[i] != Unit{'['}) return false;
  for (std::size_t j = i + 1; j < count; ++j) {
    if (text[j] == Unit{'['} || text[j] == Unit{']'}) return true;
    if (IsLineEnd(text[j])) return false;
  }
  return false;
}

// The first position from from on (and after 0) where a line that opens a section begins, or
// count. Any unit after a line end finds the parse at a line start, whatever came before.
template <class Unit>
std::size_t NextCut(const Unit* text, std::size_t from, std::size_t count) {
  for (std::size_t i = std::max<std::size_t>(from, 1); i < count; ++i) {
    if (text[i] == Unit{'['} && IsLineEnd(text[i - 1]) && OpensSection(text, i, count)) return i;
  }
  return count;
}

// The piece boundaries: 0, the cuts in increasing order, count. Pieces are about equal in size.
template <class Unit>
std::vector<std::size_t> Cuts(const Unit* text, std::size_t count, unsigned pieces) {
  std::vector<std::size_t> cuts{0};
  for (unsigned k = 1; k < pieces; ++k) {
    const std::size_t target = count / pieces * k;
    const std::size_t cut = NextCut(text, std::max(target, cuts.back() + 1), count);
    if (cut >= count) break;
    cuts.push_back(cut);
  }
  cuts.push_back(count);
  return cuts;
}

// Runs parse(k, document) for piece 0 on this thread, straight into the document, and for every
// later piece on a thread of its own into a document of its own; then merges those in order. An
// exception from any piece is raised here once every thread has ended. A thread that cannot be
// started leaves its piece to this thread.
void RunPieces(CRaIniFile& document, std::size_t pieces,
               const std::function<void(std::size_t, CRaIniFile&)>& parse) {
  std::vector<std::optional<CRaIniFile>> parts(pieces);
  std::vector<std::exception_ptr> failures(pieces);
  std::vector<std::jthread> threads(pieces);
  for (std::size_t k = 1; k < pieces; ++k) {
    parts[k].emplace();
    try {
      threads[k] = std::jthread([&parse, &parts, &failures, k] {
        try {
          parse(k, *parts[k]);
        } catch (...) {
          failures[k] = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // Parsed below, in its turn.
    }
  }
  std::exception_ptr failure;
  try {
    parse(0, document);
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::size_t k = 1; k < pieces; ++k) {
    if (threads[k].joinable()) {
      threads[k].join();
    } else if (failure == nullptr) {
      try {
        parse(k, *parts[k]);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
    if (failure == nullptr) failure = failures[k];
    if (failure == nullptr) MergeParsedPiece(document, *parts[k]);
    parts[k].reset();
  }
  if (failure != nullptr) std::rethrow_exception(failure);
}

}  // namespace

// Every section of the piece goes to the document in the piece's order: one that is new there
// takes the piece's keys as they are, which the parse would have built the same way; one that
// the document holds already gets them key by key, as the parse would have added them.
void MergeParsedPiece(CRaIniFile& document, CRaIniFile& piece) {
  SectionMap& sections = piece.m_sections;
  for (std::uint32_t i = 0; i < sections.Count(); ++i) {
    auto& entry = sections.MutableAt(i);
    const std::uint32_t before = document.m_sections.Count();
    IniSection* section =
        document.AddSection(entry.key.data(), static_cast<std::uint32_t>(entry.key.size()));
    KeyMap& keys = entry.value.keys;
    if (document.m_sections.Count() != before) {
      section->keys = std::move(keys);
      continue;
    }
    for (std::uint32_t j = 0; j < keys.Count(); ++j) {
      auto& key = keys.MutableAt(j);
      section->keys.FindOrInsert(std::move(key.key)) = std::move(key.value);
    }
  }
}

unsigned ParseThreadsFor(std::size_t count) {
  const std::size_t bySize = count / kUnitsPerThread;
  if (bySize < 2) return 1;
  const unsigned threads = std::min(platform::AvailableProcessors(), kMostThreads);
  return static_cast<unsigned>(std::min<std::size_t>(threads, bySize));
}

void ParseInPieces(CRaIniFile& document, const char16_t* text, std::uint32_t count,
                   unsigned threads) {
  const std::vector<std::size_t> cuts = Cuts(text, count, std::max(threads, 1u));
  if (cuts.size() <= 2) {
    document.Parse(text, count);
    return;
  }
  RunPieces(document, cuts.size() - 1, [&](std::size_t k, CRaIniFile& into) {
    into.Parse(text + cuts[k], static_cast<std::uint32_t>(cuts[k + 1] - cuts[k]));
  });
}

std::size_t DecodeUtf8AndParseInPieces(CRaIniFile& document, const char* bytes, std::uint32_t count,
                                       unsigned threads) {
  // The bytes that end a line or open a header are never part of a longer UTF-8 sequence, so
  // the pieces decode to exactly the units of the whole.
  const std::vector<std::size_t> cuts = Cuts(bytes, count, std::max(threads, 1u));
  std::vector<std::size_t> units(cuts.size() - 1);
  RunPieces(document, cuts.size() - 1, [&](std::size_t k, CRaIniFile& into) {
    platform::LargeBuffer text;
    units[k] = DecodeToUnits(text, platform::CP_UTF8, bytes + cuts[k],
                             static_cast<std::uint32_t>(cuts[k + 1] - cuts[k]));
    if (units[k] != 0) {
      into.Parse(static_cast<const char16_t*>(text.data()), static_cast<std::uint32_t>(units[k]));
    }
  });
  std::size_t total = 0;
  for (const std::size_t n : units) total += n;
  return total;
}
