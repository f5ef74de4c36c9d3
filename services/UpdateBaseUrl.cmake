# SPDX-License-Identifier: GPL-3.0-or-later
# The form of the update server's base address, checked at configure time (also by the tests, in script mode).
function (morl3_check_update_base_url url)
    if (url STREQUAL "")
        return()   # the update check is switched off
    endif()
    if (NOT url MATCHES "^https://[^/?#\"\\\\ ]+$")
        message (FATAL_ERROR "MORL3_UPDATE_BASE_URL must be empty or https://host[:port] with no path, "
                             "not '${url}'")
    endif()
    # The check reads the port after the first ':' of the host part; the client takes it modulo 65536.
    if (url MATCHES "^https://[^:]*:(.*)$")
        set (port "${CMAKE_MATCH_1}")
        string (LENGTH "${port}" digits)
        if (NOT port MATCHES "^[0-9]+$" OR digits GREATER 5 OR port LESS 1 OR port GREATER 65535)
            message (FATAL_ERROR "MORL3_UPDATE_BASE_URL's port must be a number from 1 to 65535, not '${port}'")
        endif()
    endif()
endfunction()
