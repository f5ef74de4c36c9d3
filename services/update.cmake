# SPDX-License-Identifier: GPL-3.0-or-later
# The background update check (HTTPS through cpp-httplib and OpenSSL 3).
set (MORL3_UPDATE_BASE_URL "https://updates.brisvale.example" CACHE STRING
     "Base address of the update server, https://host[:port]; empty turns the update check off")
include (${CMAKE_CURRENT_LIST_DIR}/UpdateBaseUrl.cmake)
morl3_check_update_base_url ("${MORL3_UPDATE_BASE_URL}")

# Debian's cpp-httplib is a compiled library: its header must see the same switches it was built with.
set (MORL3_HTTPLIB_DEFINITIONS CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)
# tests/services/update compiles these sources once more, with the test seam.
add_library (morl3_update STATIC
    ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateGeneration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModuleThread.cpp)
target_include_directories (morl3_update PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions (morl3_update
    PUBLIC ${MORL3_HTTPLIB_DEFINITIONS}
    PRIVATE "MORL3_UPDATE_BASE_URL=\"${MORL3_UPDATE_BASE_URL}\"")
target_link_libraries (morl3_update
    PUBLIC PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS}
    PRIVATE morl3_warnings)
