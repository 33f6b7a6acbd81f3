// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Logarithm, exponential and complementary error function, and the
// chi-square tails made of them, as plain double arithmetic in a fixed order,
// so that every build (glibc, the WebAssembly build's C library, with or
// without fused multiply-add) gives the same bits where the C library's
// functions may round the last bit otherwise. Each is within a few units in the
// last place of the exact value.
#pragma once

namespace quindle {

// The natural logarithm: -infinity at 0, NaN below.
double PortableLog(double x);

// ln(1 + x), precise for x near 0: -infinity at -1, NaN below.
double PortableLog1p(double x);

// e^x: 0 below about -745 and +infinity above about 709.8.
double PortableExp(double x);

// erfc(x) = 1 - erf(x), precise in the upper tail down to the smallest
// double (x near 27.2), and 0 beyond.
double PortableErfc(double x);

// The probability that a chi-square variable with `df` degrees of freedom
// exceeds `x`: the regularized upper incomplete gamma function Q(df/2, x/2),
// by its series below x/2 = df/2 + 1 and its continued fraction above. The
// p of the fits of tables of more actors.
double ChiSquareUpperTail(double x, int df);

// The same for 1 degree of freedom by its closed form, erfc(sqrt(x / 2)):
// the p of the test of I. For 1 degree of freedom the two agree to about
// 1e-13 but not to the last bit (they differ for about a third of all x),
// and every p keeps the bits it has always been published with, so neither
// stands in for the other.
double ChiSquareOneUpperTail(double x);

}  // namespace quindle
