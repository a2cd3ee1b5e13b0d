#pragma once
#include "widgets/A.h"
