#pragma once
// The number of the AppError that a piece of a test throws.

#include <cstdint>

#include "core/app_error.h"

namespace tavolen::test_support {

// Runs `f` and returns the AppError number it throws (0 if none).
template <class F>
std::int32_t ErrorNumberOf(F f) {
  try {
    f();
  } catch (const AppError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace tavolen::test_support
