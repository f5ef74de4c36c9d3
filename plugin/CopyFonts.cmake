# SPDX-License-Identifier: GPL-3.0-or-later
# Copies SRC/*.ttf into DST when there are any.
file (GLOB fonts "${SRC}/*.ttf")
if (fonts)
    file (COPY ${fonts} DESTINATION "${DST}")
endif()
