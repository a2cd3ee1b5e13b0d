#pragma once
#include "widgets/C.h"
