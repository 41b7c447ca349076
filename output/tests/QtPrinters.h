#pragma once

#include "testsupport/QtPrinters.h"
