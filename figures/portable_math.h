// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Logarithm, exponential and complementary error function as plain double
// arithmetic in a fixed order, so that every build (glibc, the WebAssembly
// build's C library, with or without fused multiply-add) gives the same
// bits where the C library's functions may round the last bit otherwise.
// Each is within a few units in the last place of the exact value.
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

}  // namespace quindle
