// A deliberate leak in our own code. Built only with AddressSanitizer, and
// passing only when LeakSanitizer reports it: the suppressions every suite
// runs with hide no leak of ours.

#include <memory>

namespace orvane_data_processing::sanitizer_check {
namespace {

[[gnu::noinline]] int* allocate_and_forget() {
  return std::make_unique<int[]>(64).release();
}

}  // namespace
}  // namespace orvane_data_processing::sanitizer_check

int main() {
  int* volatile leaked = orvane_data_processing::sanitizer_check::allocate_and_forget();
  leaked = nullptr;  // the last reference
  return 0;
}
