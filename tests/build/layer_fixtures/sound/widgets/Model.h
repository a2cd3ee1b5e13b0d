#pragma once
#include "store/Engine.h"
