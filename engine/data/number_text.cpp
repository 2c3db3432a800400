/*
 * Converts integers and doubles to decimal text and back. A double is split into an integer
 * mantissa and a power of two, and the rounding decisions are made on big integers, so they rest
 * on the exact binary value rather than on rounded floating-point steps. Formatting generates
 * digits from those integers; parsing makes a floating-point guess and moves it until an exact
 * comparison with the text agrees. Functions share no mutable state: each call builds its own
 * numbers.
 */
#include "engine/data/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// An unsigned big integer, little-endian base 2^32: just enough for exact conversions of doubles
// (the largest numbers met have about 1100 bits, the longest accepted text 800 digits).
class Big {
 public:
  Big() = default;
  // Pushes the low word first. Zero pushes nothing, which is how zero() recognises it.
  explicit Big(uint64_t v) {
    while (v) {
      w_.push_back(static_cast<uint32_t>(v));
      v >>= 32;
    }
  }
  bool zero() const { return w_.empty(); }

  // The product of two 32-bit values plus a 32-bit carry still fits 64 bits. The trim matters when
  // m is 0, which would otherwise leave zero words.
  void mul_small(uint32_t m) {
    uint64_t carry = 0;
    for (auto& x : w_) {
      const uint64_t t = uint64_t(x) * m + carry;
      x = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) w_.push_back(static_cast<uint32_t>(carry));
    trim();
  }
  // Stops as soon as the carry is gone. On an empty number the loop is skipped and the final push
  // stores `a`.
  void add_small(uint32_t a) {
    uint64_t carry = a;
    for (size_t i = 0; carry && i < w_.size(); ++i) {
      const uint64_t t = uint64_t(w_[i]) + carry;
      w_[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) w_.push_back(static_cast<uint32_t>(carry));
  }
  void mul_pow(uint32_t base, int n) {
    // Powers in steps that fit 32 bits.
    const uint32_t step = base == 10 ? 1000000000u : base == 5 ? 1220703125u : 0;
    // 10^9 and 5^13 are the largest powers of their bases below 2^32. For base 10 and n = 20 this
    // multiplies by 10^9 twice and then by 100. A base other than 10 or 5 has a step of 0, which
    // would wipe the number once n reaches 13.
    const int per = base == 10 ? 9 : 13;
    for (; n >= per; n -= per) mul_small(step);
    uint32_t rest = 1;
    for (; n > 0; --n) rest *= base;
    if (rest != 1) mul_small(rest);
  }
  void shl(int bits) {
    // Zero must return early: inserting low words into it would leave zero words on top.
    if (zero() || bits <= 0) return;
    const int words = bits / 32, b = bits % 32;
    // Whole-word shifts skip this, since shifting a 32-bit value by 32 is undefined. A shift by 70
    // is 6 bits here and two words below.
    if (b) {
      uint32_t carry = 0;
      for (auto& x : w_) {
        const uint32_t nx = (x << b) | carry;
        carry = x >> (32 - b);
        x = nx;
      }
      if (carry) w_.push_back(carry);
    }
    w_.insert(w_.begin(), static_cast<size_t>(words), 0u);
  }
  void add(const Big& o) {
    // Padding the shorter number lets one loop cover both lengths.
    if (o.w_.size() > w_.size()) w_.resize(o.w_.size(), 0);
    uint64_t carry = 0;
    for (size_t i = 0; i < w_.size(); ++i) {
      const uint64_t t = uint64_t(w_[i]) + (i < o.w_.size() ? o.w_[i] : 0) + carry;
      w_[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) w_.push_back(static_cast<uint32_t>(carry));
  }
  // Requires *this >= o.
  void sub(const Big& o) {
    int64_t borrow = 0;
    for (size_t i = 0; i < w_.size(); ++i) {
      // The difference is taken signed, so a negative result shows that 2^32 must be borrowed from
      // the next word.
      int64_t t = int64_t(w_[i]) - (i < o.w_.size() ? o.w_[i] : 0) - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += int64_t(1) << 32;
      w_[i] = static_cast<uint32_t>(t);
    }
    trim();
  }
  // Divides in place, answering the remainder.
  uint32_t div_small(uint32_t d) {
    // Long division from the top word down. The remainder stays below d, so each quotient fits one
    // word; d must not be 0.
    uint64_t rem = 0;
    for (size_t i = w_.size(); i-- > 0;) {
      const uint64_t cur = (rem << 32) | w_[i];
      w_[i] = static_cast<uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return static_cast<uint32_t>(rem);
  }
  // Low `bits` bits compared with 2^(bits-1): -1 below half, 0 exactly half, 1 above; then drops them.
  int shr_round_info(int bits) {
    if (bits <= 0) return -2;  // nothing dropped
    int cmp = -1;
    const int hb = bits - 1;
    // The dropped bits are inspected before shr removes them. For binary 1011, dropping 2 bits
    // loses 11, above half, and answers 1; dropping 3 loses 011, below half, and answers -1.
    const bool half_set = bit(hb);
    bool lower_any = false;
    for (int i = 0; i < hb && !lower_any; ++i) lower_any = bit(i);
    if (half_set) cmp = lower_any ? 1 : 0;
    else cmp = -1;
    shr(bits);
    return cmp;
  }
  // Positions above the top word read as 0, so rounding shifts may be longer than the number.
  bool bit(int i) const {
    const size_t wi = static_cast<size_t>(i / 32);
    return wi < w_.size() && ((w_[wi] >> (i % 32)) & 1u);
  }
  bool odd() const { return !w_.empty() && (w_[0] & 1u); }
  void shr(int bits) {
    const size_t words = static_cast<size_t>(bits / 32);
    const int b = bits % 32;
    if (words >= w_.size()) {
      w_.clear();
      return;
    }
    w_.erase(w_.begin(), w_.begin() + static_cast<std::ptrdiff_t>(words));
    if (b) {
      for (size_t i = 0; i < w_.size(); ++i) {
        // Going upwards, w_[i + 1] is still unshifted when its low bits are taken. A b of 0 is
        // excluded above, keeping 32 - b below 32.
        w_[i] = (w_[i] >> b) | (i + 1 < w_.size() ? w_[i + 1] << (32 - b) : 0u);
      }
    }
    trim();
  }
  friend int compare(const Big& a, const Big& b) {
    // Comparing lengths first works only because neither number has zero words on top.
    if (a.w_.size() != b.w_.size()) return a.w_.size() < b.w_.size() ? -1 : 1;
    for (size_t i = a.w_.size(); i-- > 0;) {
      if (a.w_[i] != b.w_[i]) return a.w_[i] < b.w_[i] ? -1 : 1;
    }
    return 0;
  }
  // Decimal digits of the value ("0" for zero).
  std::string decimal() const {
    if (zero()) return "0";
    Big t = *this;
    std::vector<uint32_t> chunks;
    do {
      // Peels off nine decimal digits at a time, lowest first.
      chunks.push_back(t.div_small(1000000000u));
    } while (!t.zero());
    std::string s = std::to_string(chunks.back());
    for (size_t i = chunks.size() - 1; i-- > 0;) {
      const std::string c = std::to_string(chunks[i]);
      // Chunks below the top one need their leading zeros: 1000000005 splits into 5 and 1, and
      // must print as 1 followed by 000000005.
      s.append(9 - c.size(), '0');
      s += c;
    }
    return s;
  }

 private:
  void trim() {
    while (!w_.empty() && w_.back() == 0) w_.pop_back();
  }
  // Least significant word first, with no zero word on top; an empty vector is zero. Operations
  // that can clear the top word call trim to keep this true.
  std::vector<uint32_t> w_;
};

struct Parts {
  uint64_t mantissa;  // with the hidden bit
  int exponent;       // value = mantissa * 2^exponent
};

// Ignores the sign bit, so callers handle the sign themselves.
Parts split(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  const uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  // Zero and subnormals have no hidden bit and share the lowest exponent.
  if (biased == 0) return {frac, -1074};
  // For 1.0 the biased exponent is 1023, giving 2^52 * 2^-52.
  return {frac | (uint64_t(1) << 52), biased - 1075};
}

std::string non_finite(double v) {
  // NaN goes first because it compares false with everything.
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-Infinity" : "Infinity";
}

// Shortest digits (free-format algorithm of Steele and White as refined by Burger and Dybvig):
// answers the digits and the decimal exponent k, value = 0.d1d2... * 10^k.
std::string shortest_digits(double v, int& k) {
  // Needs a finite v above zero, since the estimate below takes its logarithm.
  const Parts p = split(v);
  // A decimal lying exactly halfway to a neighbour reads back as the double with the even
  // mantissa, so the interval's ends count as v only when its mantissa is even.
  const bool even = (p.mantissa & 1u) == 0;
  Big r, s, mplus, mminus;
  // At a power of two the gap to the next lower double is half the gap above. The extra factor of
  // 2 below keeps that smaller margin an integer.
  const bool boundary = p.mantissa == (uint64_t(1) << 52) && p.exponent > -1074;
  // Both branches set r / s = v, with mplus / s and mminus / s half the gaps to the neighbours
  // above and below. For 1.0, r and s are both 2^54, mplus is 2 and mminus is 1.
  if (p.exponent >= 0) {
    r = Big(p.mantissa);
    r.shl(p.exponent + (boundary ? 2 : 1));
    s = Big(boundary ? 4 : 2);
    mplus = Big(1);
    mplus.shl(p.exponent + (boundary ? 1 : 0));
    mminus = Big(1);
    mminus.shl(p.exponent);
  } else {
    r = Big(p.mantissa);
    r.shl(boundary ? 2 : 1);
    s = Big(1);
    s.shl(-p.exponent + (boundary ? 2 : 1));
    mplus = Big(boundary ? 2 : 1);
    mminus = Big(1);
  }
  // Estimate k = ceil(log10 v); corrected by one below if it is low.
  k = static_cast<int>(std::ceil(std::log10(v) - 1e-10));
  // Divides v and its margins by 10^k, using only integer multiplications: a negative k scales the
  // numerators instead of s.
  if (k >= 0) {
    s.mul_pow(10, k);
  } else {
    r.mul_pow(10, -k);
    mplus.mul_pow(10, -k);
    mminus.mul_pow(10, -k);
  }
  auto high_ok = [&](const Big& rr) {
    Big t = rr;
    t.add(mplus);
    const int c = compare(t, s);
    return even ? c >= 0 : c > 0;
  };
  // For v = 1 the estimate is 0 and r equals s, so one step raises k to 1, matching 0.1 * 10^1.
  while (high_ok(r)) {  // k was too low
    s.mul_small(10);
    ++k;
  }
  // If k was too high, r * 10 + m+ stays below s; fix by scaling r up.
  for (;;) {
    Big t2 = r;
    t2.mul_small(10);
    Big m10 = mplus;
    m10.mul_small(10);
    t2.add(m10);
    const int c = compare(t2, s);
    if (even ? c >= 0 : c > 0) break;
    r.mul_small(10);
    mplus.mul_small(10);
    mminus.mul_small(10);
    --k;
  }
  std::string digits;
  for (;;) {
    // The margins grow with r, so they keep measuring the distance to v's neighbours at the
    // current digit.
    r.mul_small(10);
    mplus.mul_small(10);
    mminus.mul_small(10);
    uint32_t d = 0;
    while (compare(r, s) >= 0) {
      r.sub(s);
      ++d;
    }
    // tc1 means that stopping at d still reads back as v, tc2 that stopping at d + 1 does. If
    // neither holds, another digit is needed.
    const int lo = compare(r, mminus);
    const bool tc1 = even ? lo <= 0 : lo < 0;
    Big hi = r;
    hi.add(mplus);
    const int hc = compare(hi, s);
    const bool tc2 = even ? hc >= 0 : hc > 0;
    if (!tc1 && !tc2) {
      digits.push_back(static_cast<char>('0' + d));
      continue;
    }
    if (tc1 && tc2) {
      // Both endings read back as v, so the nearer one is taken, with an exact half going up.
      Big twice = r;
      twice.shl(1);
      if (compare(twice, s) >= 0) ++d;
    } else if (tc2) {
      ++d;
    }
    digits.push_back(static_cast<char>('0' + d));
    return digits;
  }
}

}  // namespace

std::string format_int(int64_t v) { return std::to_string(v); }

std::string format_shortest(double v) {
  if (!std::isfinite(v)) return non_finite(v);
  if (v == 0) return "0";  // also -0, as JavaScript prints it
  std::string out = v < 0 ? "-" : "";
  int k = 0;
  const std::string d = shortest_digits(std::fabs(v), k);
  const int n = static_cast<int>(d.size());
  // Whole numbers: 1500 has digits 15 and k = 4, so two zeros are appended.
  if (k >= n && k <= 21) {
    out += d;
    out.append(static_cast<size_t>(k - n), '0');
  } else if (k > 0 && k <= 21) {
    // The point falls inside the digits: 12.5 has digits 125 and k = 2.
    out += d.substr(0, static_cast<size_t>(k));
    out += '.';
    out += d.substr(static_cast<size_t>(k));
  } else if (k <= 0 && k > -6) {
    // 0.00125 has digits 125 and k = -2, so two zeros follow the point. The smallest power of ten
    // written this way is 0.000001, with k = -5.
    out += "0.";
    out.append(static_cast<size_t>(-k), '0');
    out += d;
  } else {
    out += d[0];
    if (n > 1) {
      out += '.';
      out += d.substr(1);
    }
    // One digit stands before the point, so the exponent is k - 1: 1.5e-7 has digits 15 and k =
    // -6.
    const int e = k - 1;
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(e < 0 ? -e : e);
  }
  return out;
}

std::string format_fixed(double v, int decimals) {
  if (!std::isfinite(v)) return non_finite(v);
  decimals = std::clamp(decimals, 0, 40);
  const bool negative = std::signbit(v);
  const Parts p = split(std::fabs(v));
  // round(|v| * 10^decimals), halves to even, on the exact binary value.
  Big x(p.mantissa);
  x.mul_pow(10, decimals);
  if (p.exponent >= 0) {
    x.shl(p.exponent);
  } else {
    // 0.125 at two decimals is 12.5, an exact half, and stays at the even 12; 0.375 is 37.5 and
    // goes to 38. 1.005 is stored slightly below its text, so it gives 1.00.
    const int cmp = x.shr_round_info(-p.exponent);
    if (cmp > 0 || (cmp == 0 && x.odd())) x.add_small(1);
  }
  std::string digits = x.decimal();
  if (digits.size() <= static_cast<size_t>(decimals)) {
    // Ensures a digit before the point: 0.05 at two decimals has digits 5, padded to 005 and
    // printed as 0.05.
    digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
  }
  std::string out;
  // The sign is dropped when only zeros remain, so -0.004 at two decimals gives 0.00.
  if (negative && digits.find_first_not_of("0") != std::string::npos) out = "-";
  out += digits.substr(0, digits.size() - static_cast<size_t>(decimals));
  if (decimals > 0) {
    out += '.';
    out += digits.substr(digits.size() - static_cast<size_t>(decimals));
  }
  return out;
}

std::optional<int64_t> parse_int(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Refuses empty text and a lone sign.
  if (i == text.size()) return std::nullopt;
  uint64_t mag = 0;
  const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so mag never passes the limit. After 922337203685477580 a final 8
    // is refused for a positive number but accepted after a minus sign.
    if (mag > (limit - d) / 10) return std::nullopt;
    mag = mag * 10 + d;
  }
  // 2^63 has no positive int64 counterpart to negate, so it is answered directly.
  if (negative) return mag == (uint64_t(1) << 63) ? INT64_MIN : -static_cast<int64_t>(mag);
  return static_cast<int64_t>(mag);
}

std::optional<double> parse_number(std::string_view text) {
  constexpr size_t MAX_DIGITS = 800;  // beyond this the text is refused, not rounded
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::string digits;  // significant digits, leading zeros dropped
  int exp10 = 0;       // value = digits * 10^exp10
  bool any = false;
  // A digit must come right after the optional minus, so a leading plus, a space or ".5" is
  // refused.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    if (!digits.empty() || text[i] != '0') digits.push_back(text[i]);
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    bool frac_any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      frac_any = true;
      if (!digits.empty() || text[i] != '0') digits.push_back(text[i]);
      // Counts dropped zeros too: 0.05 leaves digits 5 and exp10 = -2.
      --exp10;
    }
    if (!frac_any) return std::nullopt;
  }
  if (!any) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) eneg = text[i++] == '-';
    if (i >= text.size()) return std::nullopt;
    int e = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      // The exponent stops growing once it reaches 100000, which avoids overflow, while later
      // characters are still checked to be digits.
      if (e < 100000) e = e * 10 + (text[i] - '0');
    }
    exp10 += eneg ? -e : e;
  }
  if (i != text.size()) return std::nullopt;
  // Trailing zeros move into the exponent.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exp10;
  }
  const double sign = negative ? -1.0 : 1.0;
  // Keeps the sign, so "-0" gives negative zero.
  if (digits.empty()) return sign * 0.0;
  if (digits.size() > MAX_DIGITS) return std::nullopt;
  const int magnitude = static_cast<int>(digits.size()) + exp10;  // value < 10^magnitude
  // Values this large or this small lie beyond the range of doubles, so they become infinity or
  // zero here, which also bounds the powers needed below.
  if (magnitude > 310) return sign * HUGE_VAL;
  if (magnitude < -330) return sign * 0.0;

  uint64_t head = 0;
  // 19 decimal digits fit 64 bits, since 10^19 is below 2^64.
  for (size_t j = 0; j < digits.size() && j < 19; ++j) head = head * 10 + static_cast<uint64_t>(digits[j] - '0');
  // Exact fast path: up to 15 digits and a power of ten that doubles hold exactly.
  static const double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Both operands are exact here, so the single multiplication or division rounds once and
  // correctly: 0.3 is 3 / 10.
  if (digits.size() <= 15 && exp10 >= -22 && exp10 <= 22) {
    const double m = static_cast<double>(head);
    return sign * (exp10 >= 0 ? m * POW10[exp10] : m / POW10[-exp10]);
  }
  // Otherwise: a close guess, then corrected against the exact decimal value (Clinger's method).
  Big value;
  for (char c : digits) {
    value.mul_small(10);
    value.add_small(static_cast<uint32_t>(c - '0'));
  }
  // Digits beyond the 19th are missing from `head`, so each adds one to the guess's power of ten.
  const int skipped = static_cast<int>(digits.size() > 19 ? digits.size() - 19 : 0);
  // The power goes in two halves so that neither underflows nor overflows on its own.
  const int e_all = exp10 + skipped, e_half = e_all / 2;
  double z = static_cast<double>(head) * std::pow(10.0, e_half) * std::pow(10.0, e_all - e_half);
  // The guess must be finite for split and the stepping below. A zero guess starts at the smallest
  // subnormal instead and may still step back down to 0.
  if (!std::isfinite(z)) z = 1.7976931348623157e308;
  if (z == 0) z = 4.9406564584124654e-324;
  // value * 10^exp10 against (twice +- 1) * 2^e2, all in integers.
  auto compare_with = [&](uint64_t odd_multiple, int e2) {
    Big lhs = value, rhs(odd_multiple);
    // Negative powers multiply the other side instead, so no division is needed.
    if (exp10 >= 0) lhs.mul_pow(10, exp10);
    else rhs.mul_pow(10, -exp10);
    if (e2 >= 0) rhs.shl(e2);
    else lhs.shl(-e2);
    return compare(lhs, rhs);
  };
  for (int guard = 0; guard < 64; ++guard) {
    const Parts p = split(z);
    const bool odd = (p.mantissa & 1u) != 0;
    // Above the midpoint to the next double (ties go to the even one): step up.
    const int up = compare_with(2 * p.mantissa + 1, p.exponent - 1);
    // On a tie an odd mantissa moves to its neighbour, whose mantissa is even. Stepping past the
    // largest double gives infinity.
    if (up > 0 || (up == 0 && odd)) {
      z = std::nextafter(z, HUGE_VAL);
      if (!std::isfinite(z)) return sign * HUGE_VAL;
      continue;
    }
    if (z == 0) break;
    // Below the midpoint to the previous double: step down. Just above a power of two that gap is
    // half as wide.
    const bool narrow = p.mantissa == (uint64_t(1) << 52) && p.exponent > -1074;
    const int down = narrow ? compare_with(4 * p.mantissa - 1, p.exponent - 2)
                            : compare_with(2 * p.mantissa - 1, p.exponent - 1);
    // The midpoint below is (2m - 1) * 2^(e-1), or (4m - 1) * 2^(e-2) where the gap is narrow.
    if (down < 0 || (down == 0 && odd)) {
      z = std::nextafter(z, 0.0);
      continue;
    }
    break;
  }
  return sign * z;
}

}  // namespace engine
