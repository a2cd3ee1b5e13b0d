#include "transfers/Flow.h"
