#include "mainwindow/Import.h"
#include "mainwindow/Window.h"
