#pragma once
// The user's side of a dataset import: scanning a local dataset, measuring it
// and cutting it into upload partitions.

#include "intake_helpers/constants.hpp"
#include "intake_helpers/partition_records.hpp"
#include "intake_helpers/partitions.hpp"
#include "intake_helpers/scan.hpp"
#include "intake_helpers/sizes.hpp"
