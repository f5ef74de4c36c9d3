# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the configure-time check of the update base address on URL, in script mode (cmake -DURL=... -P).
include (${CMAKE_CURRENT_LIST_DIR}/../../../services/UpdateBaseUrl.cmake)
morl3_check_update_base_url ("${URL}")
message (STATUS "accepted: '${URL}'")
