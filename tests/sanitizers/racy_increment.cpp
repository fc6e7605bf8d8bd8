// A deliberate data race in our own code: two threads increment one plain
// int. Built only with ThreadSanitizer, and passing only when it reports
// the race and ends the run: the suppressions every suite runs with hide
// no race of ours, and a report fails its test.

#include <cstdio>
#include <thread>

namespace orvane_data_processing::sanitizer_check {
namespace {

int counter = 0;

[[gnu::noinline]] void increment_unguarded() {
  for (int i = 0; i < 1000; ++i) ++counter;
}

}  // namespace
}  // namespace orvane_data_processing::sanitizer_check

int main() {
  namespace check = orvane_data_processing::sanitizer_check;
  std::thread first(check::increment_unguarded);
  std::thread second(check::increment_unguarded);
  first.join();
  second.join();
  std::printf("the run went on after the race (counter %d)\n", check::counter);
  return 0;
}
