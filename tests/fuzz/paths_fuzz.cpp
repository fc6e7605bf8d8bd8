// Path components and URLs from outside data: a joined path that is accepted
// stays under its base, URL encoding is idempotent, and escaped text for a
// log line holds no control character.

#include <cstdlib>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "fuzz/fuzz_support.hpp"

namespace odp = orvane_data_processing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = odp::fuzzing::as_text(data, size);
  (void)odp::path_basename(text);
  (void)odp::path_dirname(text);
  (void)odp::path_splitext(text);
  (void)odp::path_stem(text);
  (void)odp::path_normalize(text);
  if (odp::is_safe_component(text)) {
    const std::string joined = odp::safe_join("/base", {text});
    if (joined.rfind("/base/", 0) != 0) std::abort();
  }
  try {
    const std::string joined = odp::safe_join_relative("/base", text);
    if (joined.rfind("/base/", 0) != 0 || odp::path_normalize(joined) != joined) std::abort();
  } catch (const odp::ValueError&) {
  }
  const std::string encoded = odp::encode_url_characters(text);
  if (odp::encode_url_characters(encoded) != encoded) std::abort();
  for (const char c : encoded) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      std::abort();
    }
  }
  try {
    (void)odp::url_path(text);
  } catch (const odp::ValueError&) {
  }
  (void)odp::redact_url(text);
  (void)odp::redact_urls_in_text(text);
  for (const char c : odp::escape_unprintable(text)) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
  }
  return 0;
}
