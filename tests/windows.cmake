# The Windows suites: the tests whose subject and helpers are portable, run
# under Wine by scripts/test-windows.sh. A POSIX-only test stays off these
# lists; a Windows-only one lives in a *_win32_test.cpp file.
add_library(quill_test_support STATIC
  support/fake_console.cpp
  support/file_contents.cpp
  support/temp_dir.cpp)
target_include_directories(quill_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quill_test_support PUBLIC quill_platform GTest::gtest GTest::gmock)

# A small program the console and process tests start as a child.
add_executable(quill_test_child support/windows/test_child.cpp)
target_link_libraries(quill_test_child PRIVATE quill_platform)
# Its entry point is wmain, so its arguments arrive as UTF-16.
target_link_options(quill_test_child PRIVATE -municode)

add_executable(platform_tests
  platform/append_file_test.cpp
  platform/console_win32_test.cpp
  platform/culture_win32_test.cpp
  platform/executable_path_test.cpp
  platform/file_identity_win32_test.cpp
  platform/file_replace_win32_test.cpp
  platform/file_sharing_win32_test.cpp
  platform/file_system_test.cpp
  platform/file_system_win32_test.cpp
  platform/guid_test.cpp
  platform/http_client_win32_test.cpp
  platform/input_file_test.cpp
  platform/process_win32_test.cpp
  platform/sha256_test.cpp
  platform/url_reference_test.cpp
  platform/utf8_path_test.cpp
  platform/zip_archive_win32_test.cpp)
# The HTTP client's tests serve from a plain Winsock server of their own; the
# ZIP tests write their archives with libzip.
target_link_libraries(platform_tests PRIVATE quill_test_support GTest::gtest_main ws2_32
  libzip::zip)
target_compile_definitions(platform_tests PRIVATE
  QUILL_TEST_CHILD_EXE="$<TARGET_FILE_NAME:quill_test_child>")
add_dependencies(platform_tests quill_test_child)
# One ctest entry per program: discovering each case would start Wine for
# every one of them.
add_test(NAME platform_tests COMMAND platform_tests)
set_tests_properties(platform_tests PROPERTIES
  ENVIRONMENT "QUILL_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT 300)

# The contracts library is portable as a whole. The peer round trip is not:
# it runs Debian's python3-msgpack as a process.
file(GLOB_RECURSE SHARED_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shared/*_test.cpp)
list(FILTER SHARED_TEST_SOURCES EXCLUDE REGEX "/peer_round_trip_test\\.cpp$")
add_executable(shared_tests ${SHARED_TEST_SOURCES})
target_link_libraries(shared_tests PRIVATE quill_shared quill_test_support GTest::gtest_main)
target_include_directories(shared_tests SYSTEM PRIVATE ${MSGPACK_CXX_INCLUDE_DIR})
target_compile_definitions(shared_tests PRIVATE MSGPACK_NO_BOOST)
add_test(NAME shared_tests COMMAND shared_tests)
set_tests_properties(shared_tests PROPERTIES TIMEOUT 300)

# The updater's own steps, where their tests need neither POSIX calls nor the
# Linux test servers.
add_library(quill_program_scope STATIC support/program_scope.cpp support/fake_process_host.cpp)
target_link_libraries(quill_program_scope PUBLIC quill_test_support quill_updater)
add_executable(updater_tests
  updater/program_arguments_test.cpp
  updater/status_log_test.cpp
  updater/steps/background_sha256_test.cpp
  updater/update_manifest_serialization_context_test.cpp)
target_link_libraries(updater_tests PRIVATE quill_program_scope GTest::gtest_main)
add_test(NAME updater_tests COMMAND updater_tests)
set_tests_properties(updater_tests PROPERTIES TIMEOUT 300)
