#pragma once

// Readable Qt strings and byte arrays in the tests' failure messages.

#include "testsupport/QtPrinters.h"
