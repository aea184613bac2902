#pragma once
// What FormulaR1C1 = text takes: the limits of a value and the application's
// test for a text that is a number.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavolen::spreadsheet::engine {

// The longest text a cell holds, in UTF-16 code units.
inline constexpr std::size_t kMaxCellChars = 32767;
// The most cells one value or format operation may create or change on a
// range that is not made of whole rows or columns.
inline constexpr std::uint64_t kMaxCellsPerOperation = 1u << 20;

// A text the application takes for a number: optional sign, digits with an
// optional decimal point, an optional exponent, and a finite value.
bool LooksLikeNumber(const std::string& text, double& value);

}  // namespace tavolen::spreadsheet::engine
