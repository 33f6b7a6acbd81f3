// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// How sure a table's figures are, as columns beside them: what each
// front-end asks for, the columns' names and each table's values, the same
// texts in the tool, the packages and the page.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calculation.h"
#include "figures/bootstrap.h"
#include "run/run.h"

namespace quindle {

struct UncertaintyRequest {
  bool standardErrors = false;  // T_se, I_se, G2, p and T_mm
  int replicates = 0;           // B of the bootstrap; 0: none
  double level = 0.95;
  std::uint64_t seed = 1;  // below 2^53, so that every front-end holds it

  bool any() const { return standardErrors || replicates > 0; }
};

// How a front-end writes the arguments of a request, for its sentences.
struct UncertaintyWords {
  std::string_view bootstrap = "--bootstrap";
  std::string_view level = "--level";
  std::string_view seed = "--seed";
};

// The words for a value on its own, after the option or box that holds it
// ("--bootstrap: B is ...", the page's boxes B, Level and Seed).
inline constexpr UncertaintyWords kValueWords{"B", "the level", "the seed"};

// B, the level or the seed as a front-end received it: a text (an option,
// a box) or a double (a package's argument; R has no 64-bit whole numbers).
// Both are held to one rule, so every front-end takes the same values.
struct GivenNumber {
  double value = 0;   // NaN when the text is not one finite number
  std::string shown;  // as a sentence shows it: the text, or the double's

  // The number strtod reads from the whole of `text`.
  static GivenNumber FromText(const std::string& text);
  static GivenNumber FromDouble(double value);
};

// Why a value is refused, as "<word> is <rule>, not <shown>" (no full stop);
// empty when it is taken: B a whole number from 100 to 10000000, the level
// a share between 0 and 1, the seed a whole number from 0 to 2^53 - 1.
std::string ReplicatesProblem(const GivenNumber& replicates,
                              std::string_view word);
std::string LevelProblem(const GivenNumber& level, std::string_view word);
std::string SeedProblem(const GivenNumber& seed, std::string_view word);

// A request whose values each pass its rule; no B: no bootstrap, no seed:
// the default. Throws std::invalid_argument with the first value's problem,
// named by `words`, or when a seed comes without B.
UncertaintyRequest CheckedUncertaintyRequest(
    bool standardErrors, const std::optional<GivenNumber>& replicates,
    const GivenNumber& level, const std::optional<GivenNumber>& seed,
    const UncertaintyWords& words);

// The same from a package's doubles: B 0 for none, the seed NaN for the
// default.
UncertaintyRequest CheckedUncertaintyRequest(bool standardErrors,
                                             double replicates, double level,
                                             double seed,
                                             const UncertaintyWords& words);

// The columns asked for, in their order: T_se, I_se, G2, p, T_mm; then the
// BCa bounds T_lo, T_hi, I_lo, I_hi, R_lo, R_hi, the percentile bounds
// T_pct_lo ... R_pct_hi and the seed.
std::vector<std::string> UncertaintyColumns(const UncertaintyRequest& request);

struct UncertaintyFigures {
  std::vector<FigureText> figures;  // one per column; kEmpty when not formed
  std::string sentence;  // why none could be formed; empty when they were
  // The counts are not whole numbers of units, so the bootstrap's columns
  // are empty and the others formed: not a failure of the table, said once
  // for the run (NotResampledSentence).
  bool notResampled = false;
};

// What a run says once when `tables` tables had counts that are not whole
// numbers and so no bootstrap intervals; `bootstrap` is how the front-end
// writes the argument of the bootstrap.
std::string NotResampledSentence(std::size_t tables,
                                 std::string_view bootstrap);

// The figures of the table of `counts` in row `row` of its file, the first
// table being row 1. `workspace` is the calling thread's own. A refusal
// names a count by `names`. A figure that is zero within rounding is +0:
// no column shows "-0" or a tiny negative G2.
UncertaintyFigures ComputeUncertaintyFigures(const RelationCounts& counts,
                                             const CellNames& names,
                                             std::uint64_t row,
                                             const UncertaintyRequest& request,
                                             BootstrapWorkspace& workspace);

// Sets outcome.more to the request's figures of the run `outcome`, formed
// from the counts it read as ComputeUncertaintyFigures forms them; every one
// empty when the run failed. A sentence of their own becomes the outcome's;
// counts that cannot be resampled set outcome.notResampled.
void AddUncertaintyFigures(RunOutcome& outcome, const CellNames& names,
                           std::uint64_t row, const UncertaintyRequest& request,
                           BootstrapWorkspace& workspace);

// Workspaces for the threads of one computation, each lent to one thread
// at a time and kept for the next table.
class BootstrapWorkspaces {
 public:
  class Lent {
   public:
    Lent(BootstrapWorkspaces& owner, std::unique_ptr<BootstrapWorkspace> own)
        : owner_(owner), own_(std::move(own)) {}
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() { owner_.GiveBack(std::move(own_)); }
    BootstrapWorkspace& operator*() { return *own_; }

   private:
    BootstrapWorkspaces& owner_;
    std::unique_ptr<BootstrapWorkspace> own_;
  };

  Lent Lend();

 private:
  void GiveBack(std::unique_ptr<BootstrapWorkspace> workspace);

  std::mutex mutex_;
  std::vector<std::unique_ptr<BootstrapWorkspace>> idle_;
};

}  // namespace quindle
