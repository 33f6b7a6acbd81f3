// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "calc/transmission.h"

#include <cmath>

#include "calc/units.h"

namespace quindle {
namespace {

// Takes one term -(s ln s) / ln 2 away from the entropy H. A share that is
// zero or negative adds nothing: 0 log 0 counts as 0, and a negative share
// (from a negative count) has no logarithm.
void SubtractTerm(double& H, float s) {
  if (!(s > 0)) return;
  const double x = s;
  const double L = std::log(x);
  const double P = x * L;
  H = H - NatsToBits(P);
}

// Each margin cell is a 32-bit sum with its operands in a fixed order: the
// order decides the last bits, and through them, for some tables, the second
// decimal of the result.
float Sum(float a, float b) { return a + b; }
float Sum(float a, float b, float c, float d) { return ((a + b) + c) + d; }

}  // namespace

double ComputeTransmission(const CellProbabilities& p) {
  const float U = p[kU], I = p[kI], G = p[kG], UI = p[kUI], UG = p[kUG],
              IG = p[kIG], UIG = p[kUIG], other = p[kOther];

  double Huig = 0;
  for (const float s : {U, I, G, UI, UG, IG, UIG, other}) SubtractTerm(Huig, s);

  double Hui = 0;
  SubtractTerm(Hui, Sum(U, UG));
  SubtractTerm(Hui, Sum(I, IG));
  SubtractTerm(Hui, Sum(UI, UIG));
  SubtractTerm(Hui, Sum(G, other));

  double Hug = 0;
  SubtractTerm(Hug, Sum(U, UI));
  SubtractTerm(Hug, Sum(G, IG));
  SubtractTerm(Hug, Sum(UG, UIG));
  SubtractTerm(Hug, Sum(I, other));

  double Hig = 0;
  SubtractTerm(Hig, Sum(I, UI));
  SubtractTerm(Hig, Sum(G, UG));
  SubtractTerm(Hig, Sum(IG, UIG));
  SubtractTerm(Hig, Sum(U, other));

  double Hu = 0;
  SubtractTerm(Hu, Sum(I, G, IG, other));
  SubtractTerm(Hu, Sum(U, UI, UG, UIG));

  double Hi = 0;
  SubtractTerm(Hi, Sum(U, G, UG, other));
  SubtractTerm(Hi, Sum(I, UI, IG, UIG));

  double Hg = 0;
  SubtractTerm(Hg, Sum(U, I, UI, other));
  SubtractTerm(Hg, Sum(G, UG, IG, UIG));

  const double bits = Hu + Hi + Hg - Hui - Hug - Hig + Huig;
  return ToRoundedMillibits(bits);
}

}  // namespace quindle
