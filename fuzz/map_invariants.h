// The invariants of the ordered hash maps that a document is made of.
#pragma once

#include <string>

#include <inic/ini/ini_file.h>

namespace fuzz {

struct ChainRules {
  bool hashes_match_keys;  // every hash is FNV-1 of its key, and keys are unique (text loads)
  bool exact_buckets;      // BucketCountFor(count), none when empty (compiled loads)
};

// What breaks the rules in the document's section map or in one of its key maps, or the empty
// string when nothing does.
std::string ChainFaultOf(const CRaIniFile& document, ChainRules rules);

}  // namespace fuzz
