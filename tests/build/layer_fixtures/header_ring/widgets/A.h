#pragma once
#include "widgets/B.h"
