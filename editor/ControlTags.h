// SPDX-License-Identifier: GPL-3.0-or-later
// Tags of the editor controls that the core and the editor look up: one table, the plug-in's ECtrlTags.
#pragma once

#include "plugin/Parameters.h"
