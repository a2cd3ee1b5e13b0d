/*
 * Supplies an empty class without including anything from any folder.
 */
#pragma once
class Window {};
