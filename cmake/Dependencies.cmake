# Every third-party library comes from Debian's packages (scripts/install-deps).
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs photo videoio)
# The annotation readers of the importers: COCO JSON, YOLO class lists, Pascal VOC XML.
find_package(simdjson REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(pugixml REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's cpp-httplib is a compiled library whose ABI depends on its macros:
# its flags must come from pkg-config.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(RDKAFKA REQUIRED IMPORTED_TARGET rdkafka++)
# The C API, for the Kafka clients and the mock cluster of core/kafka.
pkg_check_modules(RDKAFKA_C REQUIRED IMPORTED_TARGET rdkafka)
# Under ThreadSanitizer, librdkafka's C11 threads and locks must go through
# the pthread calls the runtime intercepts: every program that links it
# carries the replacements (see the source file).
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  add_library(tsan_c11_threads STATIC
    ${PROJECT_SOURCE_DIR}/tests/sanitizers/c11_threads_over_pthreads.cpp)
  foreach(rdkafka IN ITEMS PkgConfig::RDKAFKA PkgConfig::RDKAFKA_C)
    set_property(TARGET ${rdkafka} APPEND PROPERTY INTERFACE_LINK_LIBRARIES
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,tsan_c11_threads>")
  endforeach()
endif()
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
if(ODP_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ODP_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
