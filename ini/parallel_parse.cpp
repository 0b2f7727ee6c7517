#include <inic/ini/parallel_parse.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include <inic/ini/document_access.h>
#include <inic/ini/ini_file.h>
#include <inic/ini/map_access.h>
#include <inic/ini/parse_observer.h>
#include <inic/platform/codepage.h>
#include <inic/platform/helper_threads.h>
#include <inic/platform/memory.h>
#include <inic/platform/processors.h>
#include <inic/platform/utf8.h>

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

// Text is given back behind a parse in steps of about this many units (1 MB).
constexpr std::size_t kReleaseStepUnits = std::size_t{1} << 19;
// UTF-8 is decoded and parsed in steps of about this many bytes, into a buffer of the thread's
// that stays with the allocator once freed: so each thread keeps one step's units, not a piece's.
constexpr std::size_t kDecodeStepBytes = std::size_t{256} << 10;

// Each thread takes the next piece not yet taken, so that a thread held up by other work on the
// machine delays the parse by one piece, not by a share of the text.
constexpr unsigned kPiecesPerThread = 4;

// Parses piece k into a document, with a buffer that belongs to the thread and outlives the
// piece, so that a thread's pieces can reuse the memory of its first.
using PieceParse =
    std::function<void(std::size_t k, CRaIniFile& into, inic::platform::LargeBuffer& scratch)>;

// What the threads of one parse share: which piece is next to take, and for every piece a
// document, its failure and whether it is done.
class PieceQueue {
 public:
  PieceQueue(std::size_t pieces, const PieceParse& parse)
      : parse_(parse), parts_(pieces), failures_(pieces), done_(pieces) {}

  // Parses pieces until none is left to take.
  void Work() {
    inic::platform::LargeBuffer scratch;
    for (std::size_t k = next_.fetch_add(1); k < parts_.size(); k = next_.fetch_add(1)) {
      Parse(k, scratch);
    }
  }

  // Parses one more piece if one is left; false when none is.
  bool WorkOnce(inic::platform::LargeBuffer& scratch) {
    const std::size_t k = next_.fetch_add(1);
    if (k >= parts_.size()) return false;
    Parse(k, scratch);
    return true;
  }

  bool Done(std::size_t k) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return done_[k];
  }
  void WaitFor(std::size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_[k]; });
  }
  CRaIniFile& Part(std::size_t k) { return *parts_[k]; }
  void Drop(std::size_t k) { parts_[k].reset(); }
  const std::exception_ptr& Failure(std::size_t k) const { return failures_[k]; }

 private:
  void Parse(std::size_t k, inic::platform::LargeBuffer& scratch) {
    try {
      parse_(k, parts_[k].emplace(), scratch);
    } catch (...) {
      failures_[k] = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_[k] = true;
    }
    finished_.notify_all();
  }

  const PieceParse& parse_;
  std::atomic<std::size_t> next_{1};  // piece 0 goes straight into the document
  std::vector<std::optional<CRaIniFile>> parts_;
  std::vector<std::exception_ptr> failures_;
  // A mutex and a condition rather than waiting on atomics, which some standard libraries of
  // the Windows toolchains implement with lost wake-ups.
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<char> done_;
};

// Every section of the piece goes to the document in the piece's order: one that is new there
// takes the piece's keys as they are, which the parse would have built the same way; one that
// the document holds already gets them key by key, as the parse would have added them.
void MergeParsedPiece(CRaIniFile& document, CRaIniFile& piece) {
  SectionMap& sections = inic::detail::DocumentAccess::Sections(piece);
  const SectionMap& merged = document.Sections();
  for (std::uint32_t i = 0; i < sections.Count(); ++i) {
    auto& entry = inic::detail::MapAccess::MutableAt(sections, i);
    const std::uint32_t before = merged.Count();
    IniSection* section =
        document.AddSection(entry.key.data(), static_cast<std::uint32_t>(entry.key.size()));
    KeyMap& keys = entry.value.keys;
    if (merged.Count() != before) {
      section->keys = std::move(keys);
      continue;
    }
    for (std::uint32_t j = 0; j < keys.Count(); ++j) {
      auto& key = inic::detail::MapAccess::MutableAt(keys, j);
      section->keys.FindOrInsert(std::move(key.key)) = std::move(key.value);
    }
  }
}

// Runs parse(k, document) for piece 0 on this thread, straight into the document, and for every
// later piece into a document of its own, on up to threads threads including this one; merges
// those in text order as they come. This thread parses pieces too whenever the next one to merge
// is not ready. An exception from any piece is raised here once every thread has ended; a thread
// that cannot be started leaves its share to the others.
using BeforeMerge = std::function<void(std::size_t k, CRaIniFile& piece)>;

void RunPieces(CRaIniFile& document, std::size_t pieces, unsigned threads, const PieceParse& parse,
               const BeforeMerge& beforeMerge = nullptr) {
  PieceQueue queue(pieces, parse);
  std::exception_ptr failure;
  {
    const inic::platform::HelperThreads workers(threads, [&queue] { queue.Work(); });
    inic::platform::LargeBuffer scratch;
    try {
      parse(0, document, scratch);
    } catch (...) {
      failure = std::current_exception();
    }
    for (std::size_t k = 1; k < pieces; ++k) {
      while (!queue.Done(k)) {
        if (!queue.WorkOnce(scratch)) queue.WaitFor(k);
      }
      if (failure == nullptr) failure = queue.Failure(k);
      if (failure == nullptr && beforeMerge) {
        try {
          beforeMerge(k, queue.Part(k));
        } catch (...) {
          failure = std::current_exception();
        }
      }
      if (failure == nullptr) MergeParsedPiece(document, queue.Part(k));
      queue.Drop(k);
    }
  }
  if (failure != nullptr) std::rethrow_exception(failure);
}

// Room in scratch for the units of a step of length bytes. A unit per byte always suffices for
// UTF-8. Room for twice a step's bytes covers the steps that run on to the next section; the
// buffer grows only for a section longer still.
char16_t* RoomForStep(inic::platform::LargeBuffer& scratch, std::size_t length) {
  if (scratch.size() < length * sizeof(char16_t)) {
    scratch = inic::platform::LargeBuffer();
    scratch =
        inic::platform::LargeBuffer(std::max(length, 2 * kDecodeStepBytes) * sizeof(char16_t));
  }
  return static_cast<char16_t*>(scratch.data());
}

// The bytes that end a line or open a header are never part of a longer UTF-8 sequence, so the
// steps decode to exactly the units of the whole, and, ending where a line opens a section, they
// parse as the whole would. The scratch then holds a step's units rather than a piece's.
std::size_t DecodeAndParseInSteps(CRaIniFile& document, const char* bytes, std::size_t begin,
                                  std::size_t end, inic::platform::LargeBuffer& scratch,
                                  const inic::platform::LargeBuffer* source) {
  const char* const first = bytes + begin;
  std::size_t total = 0;
  while (begin < end) {
    const std::size_t step = NextCut(bytes, std::min(begin + kDecodeStepBytes, end), end);
    const std::size_t length = step - begin;
    char16_t* const text = RoomForStep(scratch, length);
    const int decoded = inic::platform::MultiByteToWideChar(inic::platform::CP_UTF8, 0,
                                                            bytes + begin, static_cast<int>(length),
                                                            text, static_cast<int>(length));
    if (source != nullptr) source->ReleasePages(first, bytes + step);
    if (decoded > 0) {
      total += static_cast<std::size_t>(decoded);
      document.Parse(text, static_cast<std::uint32_t>(decoded));
    }
    begin = step;
  }
  return total;
}

}  // namespace

namespace inic {

// A step ends where a line opens a section, so its parse ends at a line start with nothing
// pending and the next step's first action replaces the current section: the steps parse as the
// whole would.
void ParseReleasingBehind(CRaIniFile& document, const char16_t* text, std::size_t begin,
                          std::size_t end, const platform::LargeBuffer& source) {
  const char16_t* const first = text + begin;
  while (begin < end) {
    const std::size_t step = NextCut(text, std::min(begin + kReleaseStepUnits, end), end);
    document.Parse(text + begin, static_cast<std::uint32_t>(step - begin));
    source.ReleasePages(first, text + step);
    begin = step;
  }
}

unsigned ParseThreadsFor(std::size_t count) {
  const std::size_t bySize = count / kUnitsPerThread;
  if (bySize < 2) return 1;
  const unsigned threads = std::min(platform::AvailableProcessors(), kMostThreads);
  return static_cast<unsigned>(std::min<std::size_t>(threads, bySize));
}

void ParseInPieces(CRaIniFile& document, const char16_t* text, std::uint32_t count,
                   unsigned threads, const platform::LargeBuffer* source) {
  threads = std::max(threads, 1u);
  const std::vector<std::size_t> cuts = Cuts(text, count, threads * kPiecesPerThread);
  const auto parse = [&](CRaIniFile& into, std::size_t begin, std::size_t end) {
    if (source != nullptr) {
      ParseReleasingBehind(into, text, begin, end, *source);
    } else {
      into.Parse(text + begin, static_cast<std::uint32_t>(end - begin));
    }
  };
  if (cuts.size() <= 2) {
    parse(document, 0, count);
    return;
  }
  RunPieces(document, cuts.size() - 1, threads,
            [&](std::size_t k, CRaIniFile& into, platform::LargeBuffer&) {
              parse(into, cuts[k], cuts[k + 1]);
            });
}

std::size_t DecodeUtf8AndParseInPieces(CRaIniFile& document, const char* bytes, std::uint32_t count,
                                       unsigned threads, const platform::LargeBuffer* source) {
  threads = std::max(threads, 1u);
  const std::vector<std::size_t> cuts = Cuts(bytes, count, threads * kPiecesPerThread);
  std::vector<std::size_t> units(cuts.size() - 1);
  RunPieces(document, cuts.size() - 1, threads,
            [&](std::size_t k, CRaIniFile& into, platform::LargeBuffer& scratch) {
              // Beyond int the decoder refuses a count, as it would the whole.
              if (cuts[k + 1] - cuts[k] > static_cast<std::size_t>(INT_MAX)) return;
              units[k] = DecodeAndParseInSteps(into, bytes, cuts[k], cuts[k + 1], scratch, source);
            });
  std::size_t total = 0;
  for (const std::size_t n : units) total += n;
  return total;
}

void ParseObservedInPieces(CRaIniFile& document, const char16_t* text, std::uint32_t count,
                           unsigned threads, PieceObservers& observers) {
  threads = std::max(threads, 1u);
  const std::vector<std::size_t> cuts = Cuts(text, count, threads * kPiecesPerThread);
  observers.Start(cuts.size() - 1);
  const auto parse = [&](std::size_t k, CRaIniFile& into, inic::platform::LargeBuffer&) {
    inic::ParseObserver& observer = observers.Of(k, into);
    const std::size_t units = cuts[k + 1] - cuts[k];
    observers.Stepped(k, text + cuts[k], units, 0);
    inic::ParseObserved(into, text + cuts[k], static_cast<std::uint32_t>(units), observer);
  };
  inic::platform::LargeBuffer scratch;
  if (cuts.size() <= 2) {
    parse(0, document, scratch);
    return;
  }
  RunPieces(document, cuts.size() - 1, threads, parse, [&](std::size_t k, CRaIniFile& piece) {
    observers.Merging(k, cuts[k], document, piece);
  });
}

std::size_t DecodeUtf8AndParseObservedInPieces(CRaIniFile& document, const char* bytes,
                                               std::uint32_t count, unsigned threads,
                                               PieceObservers& observers,
                                               const inic::platform::LargeBuffer* source) {
  threads = std::max(threads, 1u);
  const std::vector<std::size_t> cuts = Cuts(bytes, count, threads * kPiecesPerThread);
  observers.Start(cuts.size() - 1);
  std::vector<std::size_t> units(cuts.size() - 1);
  // As DecodeAndParseInSteps, with the observer told of each step.
  const auto parse = [&](std::size_t k, CRaIniFile& into, inic::platform::LargeBuffer& scratch) {
    if (cuts[k + 1] - cuts[k] > static_cast<std::size_t>(INT_MAX)) return;
    inic::ParseObserver& observer = observers.Of(k, into);
    const char* const first = bytes + cuts[k];
    std::size_t total = 0;
    for (std::size_t begin = cuts[k], end = cuts[k + 1]; begin < end;) {
      const std::size_t step = NextCut(bytes, std::min(begin + kDecodeStepBytes, end), end);
      const std::size_t length = step - begin;
      char16_t* const text = RoomForStep(scratch, length);
      const std::size_t decoded =
          inic::platform::utf8::DecodeUtf8(std::string_view(bytes + begin, length), text, length)
              .value_or(0);
      if (source != nullptr) source->ReleasePages(first, bytes + step);
      observers.Stepped(k, text, decoded, total);
      inic::ParseObserved(into, text, static_cast<std::uint32_t>(decoded), observer);
      total += decoded;
      begin = step;
    }
    units[k] = total;
  };
  if (cuts.size() <= 2) {
    inic::platform::LargeBuffer scratch;
    parse(0, document, scratch);
    return units[0];
  }
  std::size_t merged = 0;  // the units of the pieces before the one merged next
  RunPieces(document, cuts.size() - 1, threads, parse, [&](std::size_t k, CRaIniFile& piece) {
    merged += units[k - 1];
    observers.Merging(k, merged, document, piece);
  });
  std::size_t total = 0;
  for (const std::size_t n : units) total += n;
  return total;
}

// Each piece ends with a line end, so it decodes to exactly the units of the whole (see
// DecodeAndParseInSteps); it is decoded where its bytes begin, which leaves room for its units,
// and moved down after the pieces before it.
std::size_t DecodeUtf8InPieces(inic::platform::LargeBuffer& units, const char* bytes,
                               std::uint32_t count, unsigned threads) {
  if (count == 0 || bytes == nullptr) return 0;
  // On a 32-bit host the units may be more than an allocation can address.
  if (std::uint64_t{count} > std::numeric_limits<std::size_t>::max() / sizeof(char16_t)) {
    throw std::bad_alloc();
  }
  threads = std::max(threads, 1u);
  const std::vector<std::size_t> cuts = Cuts(bytes, count, threads * kPiecesPerThread);
  units = inic::platform::LargeBuffer(std::size_t{count} * sizeof(char16_t));
  auto* const out = static_cast<char16_t*>(units.data());
  std::vector<std::size_t> written(cuts.size() - 1);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k = next.fetch_add(1); k < written.size(); k = next.fetch_add(1)) {
      const std::size_t length = cuts[k + 1] - cuts[k];
      // A unit per byte always suffices.
      written[k] = inic::platform::utf8::DecodeUtf8(std::string_view(bytes + cuts[k], length),
                                                    out + cuts[k], length)
                       .value_or(0);
    }
  };
  {
    const inic::platform::HelperThreads helpers(
        static_cast<unsigned>(std::min<std::size_t>(threads, written.size())), work);
    work();
  }
  std::size_t total = written[0];
  for (std::size_t k = 1; k < written.size(); ++k) {
    std::memmove(out + total, out + cuts[k], written[k] * sizeof(char16_t));
    total += written[k];
  }
  return total;
}

}  // namespace inic
