// The platform layer: every operating-system call that the system makes, under the Windows API's
// names, implemented over POSIX on Linux and over the real API on Windows.
#pragma once

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/file_api.h"
#include "platform/file_replacement.h"
#include "platform/path_encoding.h"
#include "platform/shell_path.h"
#include "platform/types.h"
