#pragma once
// The server side of the import: the thirteen pipeline builders, the common
// assembly they are built with, and the functions that fetch and measure a
// dataset's files for them.

#include "platform/server/archive_extraction.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/dataset_files.hpp"
#include "platform/server/import_assembly.hpp"
#include "platform/server/sample_properties.hpp"
#include "platform/server/server_pipeline.hpp"
