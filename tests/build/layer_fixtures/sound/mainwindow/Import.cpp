#include "mainwindow/Import.h"
#include "widgets/Model.h"
