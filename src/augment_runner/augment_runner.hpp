#pragma once
// The dynamic augmentation job and its neighbours: the chain conversion and
// fixed Kafka settings, the job (one streaming pipeline per chain), and the
// runners of one chain without an action.

#include "augment_runner/augment_runner_job.hpp"  // IWYU pragma: export
#include "augment_runner/chain_conversion.hpp"    // IWYU pragma: export
#include "augment_runner/run_interrupt.hpp"       // IWYU pragma: export
#include "augment_runner/runners.hpp"             // IWYU pragma: export
