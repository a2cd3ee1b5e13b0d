#include "mainwindow/Window.h"
#include "mainwindow/Import.h"
