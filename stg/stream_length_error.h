// The exception of a write that moved fewer bytes than asked.
#pragma once

#include <stdexcept>

namespace kel::stg {

class stream_length_error : public std::runtime_error {
 public:
  stream_length_error() : std::runtime_error("stream length error") {}
};

}  // namespace kel::stg
