// Number text that never follows the process locale (printf and strtod do), and builds on the web
// toolchain, which lacks floating-point to_chars/from_chars. Results are exact: formatting rounds the
// binary value correctly, parsing rounds the decimal text correctly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The shortest text that reads back as exactly `v`, in the form JavaScript prints numbers:
// "0.1", "-2.5", "100", "1e+21", "1.5e-7"; "NaN", "Infinity", "-Infinity" for the rest.
std::string format_shortest(double v);
// `decimals` digits after the point (0 to 40), correctly rounded, halves to even: format_fixed(2.5, 0)
// is "2", format_fixed(1.005, 2) is "1.00" (1.005 is stored just below). Non-finite as above.
std::string format_fixed(double v, int decimals);
// Whole numbers.
std::string format_int(int64_t v);
// Reads a whole text as a number: [-]digits[.digits][(e|E)[+|-]digits], no spaces, no hex, no
// "inf"/"nan"; an out-of-range magnitude reads as infinity (or zero). nullopt for anything else.
std::optional<double> parse_number(std::string_view text);
// Reads a whole text as an integer: [-|+]digits that fit int64.
std::optional<int64_t> parse_int(std::string_view text);

}  // namespace engine
