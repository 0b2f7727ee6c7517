/*
 * Checks that a LargeBuffer of zero, small and multi-megabyte size gives non-null, aligned memory
 * that can be written to its end, and that a move hands over the same address.
 */
#include <inic/platform/memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Yields 1 to 251 and never zero: index 250 gives 251, and index 251 starts again at 1.
std::uint8_t PatternAt(std::size_t i) {
  return static_cast<std::uint8_t>(1 + i % 251);
}

TEST(LargeBuffer, HoldsItsSizeAndMovesItsMemory) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{6} << 20}) {
    SCOPED_TRACE(size);
    inic::platform::LargeBuffer buffer(size);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % alignof(std::max_align_t), 0u);
    auto* bytes = static_cast<std::uint8_t*>(buffer.data());
    for (std::size_t i = 0; i < size; ++i) bytes[i] = PatternAt(i);

    inic::platform::LargeBuffer moved(std::move(buffer));
    EXPECT_EQ(moved.data(), static_cast<void*>(bytes));
    // NOLINTNEXTLINE(bugprone-use-after-move): the state a move leaves is what is checked.
    EXPECT_EQ(buffer.data(), nullptr);
    moved.Release();
    EXPECT_EQ(moved.data(), nullptr);
    EXPECT_EQ(moved.size(), 0u);
  }
}

}  // namespace
