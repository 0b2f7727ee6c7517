// kel::stg: a small binary stream library in which one serialisation routine per type serves
// both directions. A routine calls serialize for each field; over a writer the bytes go from the
// object to the file, over a reader from the file into the object. The library adds no framing
// of its own: the file is exactly the sequence of transfers.
#pragma once

#include <cstdint>
#include <exception>

#include <inic/platform/export.h>
#include <inic/stg/stream_length_error.h>

namespace kel::stg {

// Raised by a reading archive when a count or length read from its input promises more bytes
// than the input has left.
class INIC_EXPORT input_too_short : public std::exception {
 public:
  const char* what() const noexcept override { return "input too short"; }
};

class INIC_EXPORT archive {
 public:
  // Transfers size bytes between the stream and the memory at data (null allowed for size 0).
  virtual void serialize(void* data, std::uint32_t size) = 0;
  // True when bytes go from the file into memory.
  virtual bool is_loading() const = 0;

 protected:
  // Archives are made and destroyed as their concrete types, never through this base.
  archive() = default;
  archive(const archive&) = default;
  archive& operator=(const archive&) = default;
  ~archive() = default;
};

// The second base of a reading archive that knows how much input it has left, as the library's
// own readers do. The serialisation routines ask it before anything is sized from a count or
// length, so that damaged input cannot make a container larger than the input; over a reader
// without it they size containers only as the bytes arrive.
class INIC_EXPORT bounded_input {
 public:
  // Raises input_too_short when fewer than bytes are left to read.
  virtual void require(std::uint64_t bytes) const = 0;

 protected:
  bounded_input() = default;
  bounded_input(const bounded_input&) = default;
  bounded_input& operator=(const bounded_input&) = default;
  ~bounded_input() = default;
};

}  // namespace kel::stg
