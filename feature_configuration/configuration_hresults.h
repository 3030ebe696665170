// The codes of configuration documents are declared by typelib/error_codes.h, made from
// messages.mc.txt beside this file, which also tells what each insert holds.
#pragma once

#include "typelib/error_codes.h"
