// The parse of a large text on several threads. The text is cut only at lines that open a
// section: there the parse is at a line start and its next action replaces the current section,
// so a piece parses alone as it would in the whole. Each piece after the first is parsed into a
// document of its own, and those are merged in text order, which gives exactly the document that
// one CRaIniFile::Parse of the whole text gives: the same sections, keys and values in the same
// order, and the same hashes, bucket counts and chains.
//
// Internal to the loads; the thread count is a parameter so that tests can force a split.
#pragma once

#include <cstddef>
#include <cstdint>

class CRaIniFile;
namespace inic {

class ParseObserver;
namespace platform {
class LargeBuffer;
}

// The threads worth using for a parse of about count units: 1 below the size at which threads
// cost more than they save, else bounded by the processors available and the text's size.
unsigned ParseThreadsFor(std::size_t count);

// Parses the units [begin, end) of text into document as CRaIniFile::Parse does, a step at a
// time, cut at lines that open a section, and gives source's memory of each step back once it
// has been parsed. text lies in source; begin is where a line starts, end where one starts or
// the text ends. Nothing before end is read again.
void ParseReleasingBehind(CRaIniFile& document, const char16_t* text, std::size_t begin,
                          std::size_t end, const platform::LargeBuffer& source);

// Parses count units into document as CRaIniFile::Parse does, in up to threads pieces. With a
// source, the buffer that text lies in, each piece gives its memory back as its parse moves on.
void ParseInPieces(CRaIniFile& document, const char16_t* text, std::uint32_t count,
                   unsigned threads, const platform::LargeBuffer* source = nullptr);

// Decodes count bytes of UTF-8 and parses the text into document, in up to threads pieces, each
// decoded and parsed on one thread a step at a time, cut at lines that open a section. The same
// document as Utf8ToWide and then Parse, and the number of units the whole text decodes to. With
// a source, the buffer that bytes lie in, each step's bytes are given back once decoded.
std::size_t DecodeUtf8AndParseInPieces(CRaIniFile& document, const char* bytes, std::uint32_t count,
                                       unsigned threads,
                                       const platform::LargeBuffer* source = nullptr);

// The observers of a parse in pieces, one for each piece, for tools that need to know where each
// line went. Every call but Merging comes on the thread that parses the piece.
class PieceObservers {
 public:
  virtual ~PieceObservers() = default;
  // Before any piece is parsed: how many there are.
  virtual void Start(std::size_t pieces) = 0;
  // The observer of piece k, which is parsed into document.
  virtual ParseObserver& Of(std::size_t k, CRaIniFile& document) = 0;
  // Before each step of piece k is parsed: its units, which begin offset units into the piece.
  // The positions the observer hears of count from text until the next step.
  virtual void Stepped(std::size_t k, const char16_t* text, std::size_t units,
                       std::size_t offset) = 0;
  // On the calling thread, in text order, just before piece k (from 1 on), which begins at unit
  // begin of the whole, is merged into document. What it raises ends the parse, as a failure of
  // the piece would.
  virtual void Merging(std::size_t k, std::size_t begin, const CRaIniFile& document,
                       const CRaIniFile& piece) = 0;
};

// ParseObserved of count units in up to threads pieces, each piece told to its own observer in
// one step.
void ParseObservedInPieces(CRaIniFile& document, const char16_t* text, std::uint32_t count,
                           unsigned threads, PieceObservers& observers);

// DecodeUtf8AndParseInPieces with each piece told to its own observer, step by step; with a
// source, the buffer that bytes lie in, each step's bytes are given back once decoded. The
// number of units the whole text decodes to.
std::size_t DecodeUtf8AndParseObservedInPieces(CRaIniFile& document, const char* bytes,
                                               std::uint32_t count, unsigned threads,
                                               PieceObservers& observers,
                                               const platform::LargeBuffer* source = nullptr);

// Decodes count bytes of UTF-8 into units, which it allocates, as DecodeToUnits does, in up to
// threads pieces; the number of units.
std::size_t DecodeUtf8InPieces(platform::LargeBuffer& units, const char* bytes, std::uint32_t count,
                               unsigned threads);

}  // namespace inic
