#pragma once
// The import road end to end for a test: the local platform answering the
// routes the import and registration jobs call, and orvane-job run against it.
//
//   add_import_road_routes(platform_);
//   auto run = run_import_job(ODP_JOB_APP, {"import", "--action-id", id},
//                             platform_, dir_.file("tmp"));

#include <string>
#include <utility>
#include <vector>

#include "support/local_platform_fixture.hpp"
#include "support/process.hpp"

namespace orvane_data_processing::testing {

// The import and upload routes.
void add_import_road_routes(LocalPlatformFixture& platform);

// `job_app` with `arguments`, then "--backend-url" and the platform's
// address. TMPDIR is `temp_folder` (created) and import retries do not pause;
// `settings` add to the environment; `folder`, when given, is the current
// folder.
ProcessResult run_import_job(const std::string& job_app, std::vector<std::string> arguments,
                             const LocalPlatformFixture& platform, const std::string& temp_folder,
                             std::vector<std::pair<std::string, std::string>> settings = {},
                             const std::string& folder = {});

}  // namespace orvane_data_processing::testing
