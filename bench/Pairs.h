// Interleaved pairs: a case and its baseline timed by turns in one process,
// so that a noisy moment of a shared machine hits both alike; the median of
// the pairs' ratios is the figure.
#pragma once

#include "Cases.h"
#include "Config.h"

namespace bench {

// Makes both cases, runs one untimed pass of each, then `pairs` pairs, the
// baseline first in even pairs and second in odd ones. Prints
//   pairs <engine> <case> <rows> <median of case/baseline> <pairs>
// and returns 0; throws OdbcError when a pass fails or the checksums of the
// two cases, or of one case's passes, disagree.
int RunPairs(const Config& config, const CaseInfo& info, const CaseInfo& baseline, int pairs);

}  // namespace bench
