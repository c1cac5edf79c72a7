# The WinHTTP client's suite, for the Windows build's test list. Its server
# is plain Winsock, so it needs no HTTP library; it runs under Wine like the
# other Windows suites.
add_executable(http_client_tests platform/http_client_win32_test.cpp)
target_link_libraries(http_client_tests PRIVATE quill_platform quill_shared GTest::gtest
  GTest::gmock GTest::gtest_main ws2_32)
add_test(NAME http_client_tests COMMAND http_client_tests)
set_tests_properties(http_client_tests PROPERTIES TIMEOUT 300)
