#include "widgets/A.h"
