// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "figures/portable_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

namespace quindle {
namespace {

// ln 2 in two parts: the first with enough trailing zero bits that its
// product with any exponent of a double is exact.
constexpr double kLn2Hi = 0x1.62e42feep-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;

// 2 / sqrt(pi) in two parts.
constexpr double kTwoOverSqrtPiHi = 0x1.20dd750429b6dp+0;
constexpr double kTwoOverSqrtPiLo = 0x1.1ae3a914fed8p-56;

struct TwoDoubles {
  double hi, lo;
};

// a b = hi + lo exactly (Dekker 1971), each factor split into halves of 26
// bits whose products are exact.
TwoDoubles ExactProduct(double a, double b) {
  const auto split = [](double v) {
    const double c = 134217729.0 * v;  // 2^27 + 1
    const double high = c - (c - v);
    return TwoDoubles{high, v - high};
  };
  const TwoDoubles A = split(a), B = split(b);
  const double hi = a * b;
  const double lo =
      (((A.hi * B.hi - hi) + A.hi * B.lo) + A.lo * B.hi) + A.lo * B.lo;
  return {hi, lo};
}

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
std::uint64_t BitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// 2^k for a k of a normal double, built from its bits.
double PowerOfTwo(int k) {
  return FromBits(static_cast<std::uint64_t>(k + 1023) << 52);
}

// y 2^k with one rounding, also where the result is subnormal.
double Scale(double y, int k) {
  if (k > 1023) return (y * PowerOfTwo(1023)) * PowerOfTwo(k - 1023);
  if (k < -1022) return (y * PowerOfTwo(k + 60)) * PowerOfTwo(-60);
  return y * PowerOfTwo(k);
}

// 1/j!, rounded once when compiled.
constexpr double InverseFactorial(int j) {
  double factorial = 1;
  for (int i = 2; i <= j; ++i) factorial = factorial * i;
  return 1 / factorial;
}
constexpr auto kInverseFactorials = [] {
  std::array<double, 15> inverse{};
  for (int j = 0; j < 15; ++j) inverse[j] = InverseFactorial(j);
  return inverse;
}();

// 2 / (2k + 1), the terms of 2 atanh(s) / s in s^2k.
constexpr auto kAtanhTerms = [] {
  std::array<double, 12> terms{};
  for (int k = 0; k < 12; ++k) terms[k] = 2.0 / (2 * k + 1);
  return terms;
}();

// factor e^(hi + lo), with lo far below hi: x = k ln 2 + r with |r| at most
// about ln 2 / 2, e^r from its Taylor series, and the power of two last, so
// that a result below the normal doubles is rounded once.
double ScaledExp(double hi, double lo, double factor) {
  if (std::isnan(hi)) return hi;
  if (hi > 709.8) return std::numeric_limits<double>::infinity();
  if (hi < -745.2) return 0;
  const double k = std::floor(hi * kInvLn2 + 0.5);
  const double r = ((hi - k * kLn2Hi) - k * kLn2Lo) + lo;
  // r + r^2/2! + ... + r^14/14!: the next term is below 2^-60 of the sum.
  // q = sum of r^(j-2)/j! for j = 2 to 14, its even and odd powers in two
  // chains of r^2 that run side by side.
  const double r2 = r * r;
  double even = kInverseFactorials[14], odd = kInverseFactorials[13];
  for (int j = 12; j >= 2; j -= 2) {
    even = kInverseFactorials[j] + r2 * even;
    if (j > 2) odd = kInverseFactorials[j - 1] + r2 * odd;
  }
  const double q = even + r * odd;
  const double p = r + r2 * q;
  return Scale((1 + p) * factor, static_cast<int>(k));
}

// ln Gamma(a) for a whole or half-whole a of at most a few hundred, by the
// recurrence from Gamma(1) = 1 or Gamma(1/2) = sqrt(pi).
double LogGammaHalf(double a) {
  double gamma = 1;
  double x = a;
  for (; x > 1; x -= 1) gamma *= x - 1;
  if (x == 0.5) gamma *= std::sqrt(std::numbers::pi);
  return PortableLog(gamma);
}

}  // namespace

double PortableLog(double x) {
  if (std::isnan(x) || x < 0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  // x = m 2^e with 1/2 <= m < 1, from its bits (a subnormal x scaled up
  // first), exact.
  int e = 0;
  if (x < std::numeric_limits<double>::min()) {
    x = x * 0x1p60;
    e = -60;
  }
  const std::uint64_t bits = BitsOf(x);
  e += static_cast<int>(bits >> 52) - 1022;
  double m = FromBits((bits & ((std::uint64_t{1} << 52) - 1)) |
                      (std::uint64_t{1022} << 52));
  if (m < std::numbers::sqrt2 / 2) {
    m = 2 * m;
    e = e - 1;
  }
  // ln m = ln(1 + f) = 2 atanh(s) with s = f / (2 + f), |s| <= 0.1716; as
  // 2 s = f - s f and s f = f^2/2 - s f^2/2, ln(1 + f) = f - h + s (h + R)
  // with h = f^2/2 and R = 2 s^2/3 + 2 s^4/5 + ... + 2 s^22/23 (the next
  // term is below 2^-60 of the sum).
  const double f = m - 1;  // exact
  const double s = f / (2 + f);
  const double z = s * s;
  // R = sum of 2 z^k / (2k + 1) for k = 1 to 11, its even and odd powers
  // of z in two chains of z^2 that run side by side.
  const double w = z * z;
  double odd = kAtanhTerms[11], even = kAtanhTerms[10];
  for (int k = 9; k >= 1; k -= 2) {
    odd = kAtanhTerms[k] + w * odd;
    if (k > 1) even = kAtanhTerms[k - 1] + w * even;
  }
  const double R = z * odd + w * even;
  const double h = 0.5 * (f * f);
  const double k = e;
  return k * kLn2Hi - ((h - (s * (h + R) + k * kLn2Lo)) - f);
}

double PortableLog1p(double x) {
  // ln(1 + x) = ln(u) x / (u - 1) with u = 1 + x rounded: the factor makes
  // up for what the rounding of u lost (Goldberg 1991, after Kahan).
  const double u = 1 + x;
  if (u == 1) return x;
  if (std::isinf(u)) return u;
  return PortableLog(u) * (x / (u - 1));
}

double PortableExp(double x) { return ScaledExp(x, 0, 1); }

double PortableErfc(double x) {
  if (std::isnan(x)) return x;
  const double a = std::fabs(x);
  if (a < 0.75) {
    // 1 - erf(x), erf = 2/sqrt(pi) S by its Maclaurin series S = sum
    // (-1)^j x^(2j+1) / (j! (2j + 1)), the terms after x summed smallest
    // first, and 2/sqrt(pi) S formed to twice the precision of a double,
    // so that little is lost where erf comes near 1.
    const double xx = x * x;
    std::array<double, 24> terms{};
    double power = x;
    for (int j = 1; j < 24; ++j) {
      power = -power * xx / j;
      terms[j] = power / (2 * j + 1);
    }
    double rest = 0;
    for (int j = 23; j >= 1; --j) rest = rest + terms[j];
    const double S = x + rest;
    const double Slo = (x - S) + rest;
    const TwoDoubles product = ExactProduct(kTwoOverSqrtPiHi, S);
    const double lo =
        (product.lo + kTwoOverSqrtPiLo * S) + kTwoOverSqrtPiHi * Slo;
    return (1 - product.hi) - lo;
  }
  if (x < 0) return 2 - PortableErfc(-x);
  if (x > 27.3) return 0;
  // Laplace's continued fraction erfc(x) = e^(-x^2) / (sqrt(pi) t) with
  // t = x + (1/2) / (x + (2/2) / (x + (3/2) / ...)), taken from a depth at
  // which it has settled to the last bit, evaluated from the bottom.
  const int depth = 12 + static_cast<int>(210 / (x * x));
  double t = x;
  for (int k = depth; k >= 1; --k) t = x + (0.5 * k) / t;
  // x^2 = xh^2 + (x - xh)(x + xh) with xh x's upper 26 bits: xh^2 exact.
  const double xh = FromBits(BitsOf(x) & ~((std::uint64_t{1} << 27) - 1));
  const double rest = (x - xh) * (x + xh);
  return ScaledExp(-(xh * xh), -rest, std::numbers::inv_sqrtpi / t);
}

double ChiSquareUpperTail(double x, int df) {
  if (!(x > 0)) return 1;
  if (std::isinf(x)) return 0;
  const double a = df / 2.0;
  const double y = x / 2;
  const double front = PortableExp(-y + a * PortableLog(y) - LogGammaHalf(a));
  constexpr double kEpsilon = 1e-16;
  if (y < a + 1) {
    // The lower tail P(a, y) by its series, and Q = 1 - P.
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n < 1000; ++n) {
      term *= y / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
    }
    return std::max(0.0, 1 - sum * front);
  }
  // Q(a, y) by its continued fraction, evaluated by the modified Lentz
  // method, which keeps its precision however small Q is.
  constexpr double kTiny = 1e-300;
  double b = y + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < kEpsilon) break;
  }
  return front * h;
}

double ChiSquareOneUpperTail(double x) {
  // The square of a standard normal exceeds x when |z| > sqrt(x).
  if (!(x > 0)) return 1;
  return PortableErfc(std::sqrt(x / 2));
}

}  // namespace quindle
