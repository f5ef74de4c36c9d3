# SPDX-License-Identifier: GPL-3.0-or-later
# The background update check (HTTPS through cpp-httplib and OpenSSL 3).
set (MORL3_UPDATE_BASE_URL "https://updates.brisvale.example" CACHE STRING
     "Base address of the update server, https://host[:port]; empty turns the update check off")
if (NOT MORL3_UPDATE_BASE_URL STREQUAL "" AND NOT MORL3_UPDATE_BASE_URL MATCHES "^https://[^/?#\"\\\\ ]+$")
    message (FATAL_ERROR "MORL3_UPDATE_BASE_URL must be empty or https://host[:port] with no path, "
                         "not '${MORL3_UPDATE_BASE_URL}'")
endif()

# Debian's cpp-httplib is a compiled library: its header must see the same switches it was built with.
set (MORL3_HTTPLIB_DEFINITIONS CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)

add_library (morl3_update STATIC ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp)
target_include_directories (morl3_update PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions (morl3_update
    PUBLIC ${MORL3_HTTPLIB_DEFINITIONS}
    PRIVATE "MORL3_UPDATE_BASE_URL=\"${MORL3_UPDATE_BASE_URL}\"")
target_link_libraries (morl3_update
    PUBLIC PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads
    PRIVATE morl3_warnings)
