/*
 * Holds one empty class and pulls in no header of its own.
 */
#pragma once
class Import {};
