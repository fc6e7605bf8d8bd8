/*
 * Checks the text forms of the error types, the type-check helper, which HttpError statuses count
 * as transient, URL redaction in single URLs and inside free text, and printf-style log
 * formatting. Every check compares exact strings, so any change to a message format shows up here.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace {

TEST(Errors, TextsInTheServiceForms) {
  const odp::KeyError key("dataset_id");
  // what() wraps the key in single quotes, while key() gives it back bare.
  EXPECT_STREQ(key.what(), "'dataset_id'");
  EXPECT_EQ(key.key(), "dataset_id");
  // A key that holds a single quote is wrapped in double quotes instead.
  EXPECT_STREQ(odp::KeyError("it's").what(), "\"it's\"");
  EXPECT_STREQ(odp::FileNotFoundError("/x/y.json").what(),
               "[Errno 2] No such file or directory: '/x/y.json'");
  // A missing file is an input/output failure too.
  EXPECT_THROW(throw odp::FileNotFoundError("a"), odp::IoError);
}

TEST(Errors, RequireType) {
  EXPECT_NO_THROW(odp::require_type(true, "items", "a list"));
  try {
    odp::require_type(false, "items", "a list");
    ADD_FAILURE();
  } catch (const odp::TypeError& error) {
    // The message is built as the name, then "must be", then the description.
    EXPECT_STREQ(error.what(), "items must be a list");
  }
}

TEST(HttpErrorKinds, TransientOnlyForTransportAndServerFailures) {
  // Status 0 stands for a failure with no HTTP answer; it and 503 are transient, while 404 is not.
  EXPECT_TRUE(odp::HttpError(0, "x").is_transient());
  EXPECT_TRUE(odp::HttpError(503, "x").is_transient());
  EXPECT_FALSE(odp::HttpError(404, "x").is_transient());
}

TEST(RedactUrl, DropsQueryFragmentAndCredentials) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://u:p@h/a/b.jpg?X-Amz-Signature=x#f", "https://h/a/b.jpg"},
      {"http://h:8080/a?b=c", "http://h:8080/a"},
      {"https://h?token=1", "https://h"},
      {"https://h/p@q/x", "https://h/p@q/x"},  // "@" in the path is no credential
      {"https://user@h#frag", "https://h"},
      {"/local/file.jpg?x", "/local/file.jpg"},
      {"plain text", "plain text"},
  };
  // Streaming the input after a failed check names the failing case in the output.
  for (const auto& [url, expected] : cases) EXPECT_EQ(odp::redact_url(url), expected) << url;
}

TEST(RedactUrl, EveryUrlInsideAText) {
  EXPECT_EQ(odp::redact_urls_in_text(
                "GET https://h/a?sig=1 failed, retry 'HTTP://u:p@g/b?x=2' then https://k/c"),
            "GET https://h/a failed, retry 'HTTP://g/b' then https://k/c");
  EXPECT_EQ(odp::redact_urls_in_text("no urls here"), "no urls here");
}

TEST(LogMessages, FormatOnlyWithArgumentsAndNeverFail) {
  // With no arguments the text is returned unformatted, so a lone % survives.
  EXPECT_EQ(odp::format_log_message("100% done"), "100% done");
  EXPECT_EQ(odp::format_log_message("Processed %d items of %s", 3, std::string("train")),
            "Processed 3 items of train");
  // Width, precision and alignment follow printf: 2.345 at %5.2f gives " 2.35", and "ab" at %-3s
  // gives "ab ".
  EXPECT_EQ(odp::format_log_message("%5.2f|%-3s|", 2.345, "ab"), " 2.35|ab |");
  // A format that does not fit its arguments falls back to the bare text.
  EXPECT_EQ(odp::format_log_message("broken %", 1), "broken %");
  // Without arguments, log_info must not read values for the placeholders.
  EXPECT_NO_THROW(odp::log_info("stray %s and %d with no arguments"));
}

TEST(LogMessages, PercentSTakesAnyValue) {
  // %s prints numbers plainly, a bool as True and a JSON array in Python-like form, %d prints
  // 640.0 as 640, and too few arguments leave the text bare.
  const struct {
    std::string expected;
    std::string actual;
  } cases[] = {
      {"page 3 of 12", odp::format_log_message("page %s of %s", 3, std::size_t{12})},
      {"rate 30.0 fps, 1e-05 s", odp::format_log_message("rate %s fps, %s s", 30.0, 1e-05)},
      {"flag True", odp::format_log_message("flag %s", true)},
      {"size (640, 480)", odp::format_log_message("size (%d, %d)", 640.0, 480)},
      {"50% of [1, 'a']",
       odp::format_log_message("%d%% of %s", 50, odp::Json::parse(R"([1, "a"])"))},
      {"|ab   |  7|", odp::format_log_message("|%-5s|%3s|", "ab", 7)},
      {"%s then %d", odp::format_log_message("%s then %d", "too few")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
